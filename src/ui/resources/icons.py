"""The program's icons, each a list of (shape, colour) layers in a 32-unit
square, drawn at 16 x 16 and 32 x 32 (and 24 x 24 for the "24" ones)."""

from pixel_art import circle, line, minus, poly, rect, ring, rrect, union

INK = (44, 36, 24)
WHITE = (255, 255, 255)
GOLD = (250, 200, 40)
GOLD_DARK = (176, 120, 12)
RED = (214, 48, 36)
RED_DARK = (132, 20, 12)
GREEN = (60, 168, 72)
GREEN_DARK = (24, 96, 36)
BLUE = (64, 136, 220)
BLUE_DARK = (24, 64, 132)
GREY = (150, 154, 162)
GREY_DARK = (72, 76, 84)
SCREEN = (110, 178, 240)
PAPER = (250, 250, 244)


def disc(fill, edge):
    return [(circle(16, 16, 14.5), edge), (circle(16, 16, 12.8), fill)]


def cross(colour, size=6.0, width=3.6):
    return [(union(line(16 - size, 16 - size, 16 + size, 16 + size, width),
                   line(16 - size, 16 + size, 16 + size, 16 - size, width)), colour)]


def check(colour, width=3.8):
    return [(union(line(9, 16.5, 14, 21.5, width), line(14, 21.5, 23.5, 10.5, width)), colour)]


def monitor(screen=SCREEN):
    return [(rrect(2, 4, 30, 24, 2.5), GREY_DARK), (rect(4.5, 6.5, 27.5, 21.5), screen),
            (poly([(13, 24), (19, 24), (20.5, 27.5), (11.5, 27.5)]), GREY_DARK), (rrect(8, 27, 24, 30, 1), GREY_DARK)]


def folder(body=GOLD, edge=GOLD_DARK):
    return [(poly([(2, 8), (11, 8), (14, 11), (30, 11), (30, 27), (2, 27)]), edge),
            (poly([(3.5, 9.5), (10.5, 9.5), (13.5, 12.5), (28.5, 12.5), (28.5, 25.5), (3.5, 25.5)]),
             (255, 226, 120)),
            (rect(3.5, 15, 28.5, 25.5), body)]


def arrow_up(x, y, colour, size=1.0):
    s = size
    return [(union(poly([(x, y - 7 * s), (x + 6 * s, y - 1 * s), (x - 6 * s, y - 1 * s)]),
                   rect(x - 2.2 * s, y - 2 * s, x + 2.2 * s, y + 6 * s)), colour)]


def arrow_down(x, y, colour, size=1.0):
    s = size
    return [(union(poly([(x, y + 7 * s), (x + 6 * s, y + 1 * s), (x - 6 * s, y + 1 * s)]),
                   rect(x - 2.2 * s, y - 6 * s, x + 2.2 * s, y + 2 * s)), colour)]


def padlock(x, y, s=1.0, body=GOLD, edge=GOLD_DARK):
    return [(ring(x, y - 3 * s, 5 * s, 2.6 * s, 0, 180), GREY_DARK),
            (rect(x - 7.4 * s, y - 3.2 * s, x - 2.6 * s, y), GREY_DARK),
            (rect(x + 2.6 * s, y - 3.2 * s, x + 7.4 * s, y), GREY_DARK),
            (rrect(x - 8.5 * s, y - 0.5 * s, x + 8.5 * s, y + 12 * s, 1.5 * s), edge),
            (rrect(x - 7 * s, y + 1 * s, x + 7 * s, y + 10.5 * s, 1 * s), body),
            (circle(x, y + 5 * s, 1.8 * s), INK)]


def triangle_right(x0, x1, top=7, bottom=25):
    return poly([(x0, top), (x1, 16), (x0, bottom)])


def eye(cx=16, cy=16, s=1.0, iris=BLUE):
    outline = poly([(cx - 14 * s, cy), (cx - 7 * s, cy - 7 * s), (cx + 7 * s, cy - 7 * s), (cx + 14 * s, cy),
                    (cx + 7 * s, cy + 7 * s), (cx - 7 * s, cy + 7 * s)])
    return [(outline, INK), (circle(cx, cy, 6.5 * s), WHITE), (circle(cx, cy, 5 * s), iris),
            (circle(cx, cy, 2.4 * s), INK), (circle(cx + 1.5 * s, cy - 1.5 * s, 1.1 * s), WHITE)]


def person(cx=16, s=1.0, colour=BLUE, edge=BLUE_DARK):
    return [(circle(cx, 10 * s + 1, 6.5 * s), edge), (circle(cx, 10 * s + 1, 5 * s), (255, 214, 170)),
            (rrect(cx - 11 * s, 18 * s, cx + 11 * s, 31 * s, 7 * s), edge),
            (rrect(cx - 9.5 * s, 19.5 * s, cx + 9.5 * s, 30 * s, 6 * s), colour)]


def document():
    return [(poly([(6, 2), (20, 2), (27, 9), (27, 30), (6, 30)]), GREY_DARK),
            (poly([(7.5, 3.5), (19.5, 3.5), (25.5, 9.5), (25.5, 28.5), (7.5, 28.5)]), PAPER),
            (poly([(19.5, 3.5), (19.5, 9.5), (25.5, 9.5)]), GREY)] + \
        [(rect(10, y, 23, y + 1.6), GREY) for y in (13, 17, 21, 25)]


def orvalo():
    # The program's mark: a golden disc with two arrows passing each other,
    # one screen reaching another.
    return disc(GOLD, GOLD_DARK) + [
        (union(rect(7, 9.5, 18.5, 13.5), poly([(18, 5.5), (25.5, 11.5), (18, 17.5)])), WHITE),
        (union(rect(13.5, 18.5, 25, 22.5), poly([(14, 14.5), (6.5, 20.5), (14, 26.5)])), INK),
        (ring(16, 16, 12.8, 1.6), (255, 236, 140)),
    ]


def bars():
    return [(rrect(8, 7, 14, 25, 1), INK), (rrect(18, 7, 24, 25, 1), INK)]


def scm(fill, edge, mark):
    return disc(fill, edge) + mark


def gear(colour):
    teeth = [rect(14, 3, 18, 29), rect(3, 14, 29, 18), poly([(6, 8.8), (8.8, 6), (26, 23.2), (23.2, 26)]),
             poly([(23.2, 6), (26, 8.8), (8.8, 26), (6, 23.2)])]
    return [(minus(union(circle(16, 16, 9), *teeth), circle(16, 16, 4)), colour)]


def icons():
    exclamation = [(rrect(14, 7, 18, 19, 1.5), WHITE), (circle(16, 23.5, 2.3), WHITE)]
    question = [(ring(16, 12, 5, 3.2, -60, 180), WHITE), (rect(14.4, 15, 17.6, 19.5), WHITE),
                (circle(16, 24, 2.2), WHITE)]
    key_top = (236, 236, 240)
    return {
        'ICO_ORVALO': orvalo(),
        'ICO_ORVALO16': orvalo(),
        'ICO_CANCEL24': disc(RED, RED_DARK) + cross(WHITE),
        'ICO_OK24': disc(GREEN, GREEN_DARK) + check(WHITE),
        'ICO_TERM': disc(RED, RED_DARK) + [(ring(16, 17, 7, 3, 120, 60), WHITE), (rrect(14.4, 5.5, 17.6, 16, 1), WHITE)],
        'ICO_TERM24': disc(RED, RED_DARK) + [(ring(16, 17, 7, 3, 120, 60), WHITE), (rrect(14.4, 5.5, 17.6, 16, 1), WHITE)],
        'ICO_ALLOWED': disc(GREEN, GREEN_DARK) + check(WHITE),
        'ICO_FORBIDDEN': [(ring(16, 16, 11.5, 5), RED_DARK), (ring(16, 16, 11.5, 3.2), RED),
                          (line(8, 8, 24, 24, 3.6), RED)],
        'ICO_APPFILTER': [(rrect(2, 3, 26, 23, 2), GREY_DARK), (rect(3.5, 7, 24.5, 21.5), WHITE),
                          (rect(3.5, 4.5, 24.5, 6.5), BLUE),
                          (poly([(14, 14), (30, 14), (24, 21), (24, 29), (20, 31), (20, 21)]), GOLD_DARK),
                          (poly([(16.5, 15.5), (27.5, 15.5), (22.5, 21)]), GOLD)],
        'ICO_CDROM': [(circle(16, 16, 14), GREY_DARK), (circle(16, 16, 12.6), (214, 218, 228)),
                      (ring(16, 16, 8.5, 3, 20, 80), (170, 220, 250)), (ring(16, 16, 8.5, 3, 200, 260), (250, 200, 230)),
                      (circle(16, 16, 4.5), GREY_DARK), (circle(16, 16, 3), WHITE)],
        'ICO_CHANGEDIR': folder() + arrow_up(16, 19, GREEN_DARK, 0.9),
        'ICO_CHAT': [(union(rrect(2, 4, 30, 22, 6), poly([(8, 20), (16, 20), (7, 29)])), BLUE_DARK),
                     (union(rrect(3.5, 5.5, 28.5, 20.5, 5), poly([(9.5, 19), (14, 19), (9, 25.5)])), WHITE),
                     (circle(10, 13, 1.8), BLUE), (circle(16, 13, 1.8), BLUE), (circle(22, 13, 1.8), BLUE)],
        'ICO_CTRLALTDEL': [(rrect(1, 8, 31, 26, 3), GREY_DARK), (rrect(2.5, 9.5, 29.5, 24.5, 2), key_top),
                           (rrect(4.5, 11.5, 10.5, 17.5, 1), GREY), (rrect(13, 11.5, 19, 17.5, 1), GREY),
                           (rrect(21.5, 11.5, 27.5, 17.5, 1), RED), (rect(6, 19.5, 26, 22.5), GREY)],
        'ICO_DELETE': cross(RED_DARK, 9, 6.4) + cross(RED, 9, 4),
        'ICO_DESKTOP': monitor(),
        'ICO_DISK': [(rrect(3, 3, 29, 29, 2), BLUE_DARK), (rect(9, 3, 23, 13), (226, 230, 236)),
                     (rect(18, 5, 21, 11), BLUE_DARK), (rect(7, 17, 25, 29), PAPER), (rect(9, 20, 23, 21.5), GREY),
                     (rect(9, 24, 23, 25.5), GREY)],
        'ICO_DOWN': arrow_down(16, 14, GREEN_DARK, 1.8) + arrow_down(16, 14, GREEN, 1.45),
        'ICO_EYE': eye(),
        'ICO_FOLDER': folder(),
        'ICO_FOLDER_NEW': folder() + [(circle(24, 9, 6.5), GOLD_DARK), (union(rect(22.6, 4.5, 25.4, 13.5),
                                                                                rect(19.5, 7.6, 28.5, 10.4)), WHITE)],
        'ICO_FOLDER_OUT': folder() + [(poly([(14, 17), (22, 17), (22, 13), (30, 19.5), (22, 26), (22, 22), (14, 22)]),
                                       GREEN_DARK)],
        'ICO_FTREFRESH': [(ring(16, 16, 10, 4, 20, 160), GREEN_DARK), (poly([(1, 12), (11, 12), (6, 19)]), GREEN_DARK),
                          (ring(16, 16, 10, 4, 200, 340), BLUE_DARK), (poly([(21, 20), (31, 20), (26, 13)]), BLUE_DARK)],
        'ICO_HARDDISK': [(rrect(2, 9, 30, 25, 2), GREY_DARK), (rrect(3.5, 10.5, 28.5, 23.5, 1), (200, 204, 212)),
                         (rect(5, 18, 22, 21), GREY), (circle(25, 19.5, 1.8), GREEN)],
        'ICO_HIRES': [(rrect(2, 2, 30, 30, 2), INK), (rect(4, 4, 15.5, 15.5), RED), (rect(16.5, 4, 28, 15.5), GREEN),
                      (rect(4, 16.5, 15.5, 28), BLUE), (rect(16.5, 16.5, 28, 28), GOLD)],
        'ICO_LOCK': padlock(16, 15, 1.0),
        'ICO_MASTER': [(poly([(3, 24), (3, 9), (10, 16), (16, 6), (22, 16), (29, 9), (29, 24)]), GOLD_DARK),
                       (poly([(5, 22.5), (5, 12.5), (10.3, 18), (16, 9), (21.7, 18), (27, 12.5), (27, 22.5)]), GOLD),
                       (rrect(3, 24, 29, 28, 1), GOLD_DARK), (circle(16, 20, 2), RED)],
        'ICO_MAXIMIZE': [(rrect(3, 3, 29, 29, 2), GREY_DARK), (rect(5, 8, 27, 27), WHITE), (rect(5, 5, 27, 7), BLUE)] +
                        [(poly([(8, 11), (15, 11), (8, 18)]), BLUE_DARK), (poly([(24, 24), (17, 24), (24, 17)]), BLUE_DARK)],
        'ICO_MONITORLOCK': monitor() + padlock(22, 15, 0.6),
        'ICO_MYDOCUMENTS': folder() + [(poly([(10, 4), (22, 4), (22, 20), (10, 20)]), GREY_DARK),
                                       (rect(11.2, 5.2, 20.8, 20), PAPER), (rect(13, 8, 19, 9.2), GREY),
                                       (rect(13, 11, 19, 12.2), GREY), (rect(3.5, 16, 28.5, 25.5), GOLD)],
        'ICO_NETWORK': [(line(16, 9, 7, 23, 2.4), GREY_DARK), (line(16, 9, 25, 23, 2.4), GREY_DARK),
                        (line(7, 23, 25, 23, 2.4), GREY_DARK), (circle(16, 8, 5.5), BLUE_DARK), (circle(16, 8, 4), BLUE),
                        (circle(7, 24, 5.5), GREEN_DARK), (circle(7, 24, 4), GREEN), (circle(25, 24, 5.5), GOLD_DARK),
                        (circle(25, 24, 4), GOLD)],
        'ICO_PAUSE': disc(GREY, GREY_DARK) + [(rrect(10, 9, 14, 23, 1), WHITE), (rrect(18, 9, 22, 23, 1), WHITE)],
        'ICO_PB_PAUSE': bars(),
        'ICO_PLAY': disc(GREEN, GREEN_DARK) + [(triangle_right(12, 24, 9, 23), WHITE)],
        'ICO_PB_PLAY': [(triangle_right(8, 26), INK)],
        'ICO_PB_BEGINNING': [(rect(6, 7, 10, 25), INK), (poly([(26, 7), (11, 16), (26, 25)]), INK)],
        'ICO_PB_FASTFORWARD': [(triangle_right(3, 17), INK), (triangle_right(16, 30), INK)],
        'ICO_RECORD': [(circle(16, 16, 12.5), RED_DARK), (circle(16, 16, 11), RED), (circle(12.5, 12.5, 3), (240, 120, 110))],
        'ICO_STOPRECORD': [(rrect(5, 5, 27, 27, 3), INK), (rrect(7, 7, 25, 25, 2), GREY_DARK)],
        'ICO_REMOVEABLE': [(rrect(9, 12, 23, 31, 2), GREY_DARK), (rrect(10.5, 13.5, 21.5, 29.5, 1), BLUE),
                           (rect(11, 2, 21, 12), GREY_DARK), (rect(12.5, 3.5, 19.5, 12), (220, 222, 228)),
                           (rect(13.5, 5.5, 15.5, 8), GREY_DARK), (rect(16.5, 5.5, 18.5, 8), GREY_DARK)],
        'ICO_SCM_ERR': scm(RED, RED_DARK, exclamation),
        'ICO_SCM_OK': scm(GREEN, GREEN_DARK, check(WHITE)),
        'ICO_SCM_STOPPED': scm(GREY, GREY_DARK, [(rrect(10, 10, 22, 22, 1.5), WHITE)]),
        'ICO_SCM_STOPPED16': scm(GREY, GREY_DARK, [(rrect(10, 10, 22, 22, 1.5), WHITE)]),
        'ICO_SCM_WORKING': disc(GOLD, GOLD_DARK) + gear(WHITE),
        'ICO_SECURE': [(poly([(16, 2), (29, 7), (27, 20), (16, 30), (5, 20), (3, 7)]), GREEN_DARK),
                       (poly([(16, 4.5), (26.5, 8.5), (25, 19), (16, 27.5), (7, 19), (5.5, 8.5)]), GREEN)] + check(WHITE, 3.2),
        'ICO_SESSIONNR': [(rrect(3, 5, 29, 27, 3), GOLD_DARK), (rrect(4.5, 6.5, 27.5, 25.5, 2), PAPER),
                          (union(line(12.5, 9.5, 10.5, 22.5, 2.4), line(20.5, 9.5, 18.5, 22.5, 2.4),
                                 line(7.5, 13.5, 24.5, 13.5, 2.4), line(7, 18.5, 24, 18.5, 2.4)), INK)],
        'ICO_SHOWING': monitor() + [(poly([(9, 16), (16, 9), (23, 16), (19, 16), (19, 20), (13, 20), (13, 16)]), WHITE)],
        'ICO_VIEWING': monitor() + eye(16, 14, 0.62),
        'ICO_UNKNOWN': disc(BLUE, BLUE_DARK) + question,
        'ICO_USER': person(),
        'ICO_ZOOM': [(line(19, 19, 28, 28, 5.5), GREY_DARK), (circle(13, 13, 10), GREY_DARK), (circle(13, 13, 7.6), (200, 230, 255)),
                     (union(rect(11.8, 8, 14.2, 18), rect(8, 11.8, 18, 14.2)), BLUE_DARK)],
    }


# Icons that are also drawn at 24 x 24.
SIZES_24 = {'ICO_CANCEL24', 'ICO_OK24', 'ICO_TERM24'}


def hand_cursor():
    """The pointing hand, in 32 units; its tip is the hot spot."""
    finger = rrect(8, 1, 13, 17, 2.5)
    palm = union(rrect(5.5, 12, 23, 26, 3.5), rrect(12, 9, 16.5, 18, 2), rrect(15.5, 10, 20, 18, 2),
                 rrect(19, 11, 23, 19, 2), poly([(1.5, 14), (4.5, 12.5), (9, 17), (8, 22)]))
    hand = union(finger, palm)
    grown = (lambda x, y: any(hand[0](x + dx, y + dy) for dx, dy in
                              ((0, 0), (1, 0), (-1, 0), (0, 1), (0, -1))), (0, 0, 25, 28))
    return [(grown, (0, 0, 0)), (hand, WHITE), (line(12.5, 19, 12.5, 23, 1), (0, 0, 0)),
            (line(16.5, 19, 16.5, 23, 1), (0, 0, 0)), (line(20, 19.5, 20, 23, 1), (0, 0, 0))]
