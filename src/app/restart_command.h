#pragma once
// The command line with which the program starts itself again to rejoin the
// session.

#include <string>
#include <string_view>

#include "app/launch_options.h"

namespace orv {

// "<exe>" /sid:<n> /username:<name> /pwd:<password>[ /httpauth:<credentials>]
// The program path is quoted so that a path with blanks still names it.
std::string RestartCommandLine(std::string_view executable_path, const LaunchOptions& options,
                               std::string_view proxy_credentials_in_use);

}  // namespace orv
