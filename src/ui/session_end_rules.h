#pragma once
// Rules of the windows at the end of a session, without a window: whether
// the "Powered by" link shows, and the address a link button opens.
#include <string>
#include <string_view>

namespace orv {

// The "Powered by" link shows only when the product's address and the
// provider's differ, compared without regard to case.
bool ShowPoweredBy(std::string_view url, std::string_view app_provider);

// "http://" + host for a plain web address (letters, digits and the
// characters of a URL's host, path and query; no blanks, quotes, control
// characters or scheme of its own, at most 200 characters); empty for
// anything else, which is then not opened. The branded settings decide
// what the shell opens, so nothing else may ride along.
std::string LinkAddress(std::string_view host);

}  // namespace orv
