/*
 * Builds the command line that restarts the program, from the quoted program path followed by the
 * session number, user name and password taken from the launch options.
 */
#include "app/restart_command.h"

namespace orv {

std::string RestartCommandLine(std::string_view executable_path, const LaunchOptions& options,
                               std::string_view proxy_credentials_in_use) {
  std::string line = "\"";
  line += executable_path;
  line += "\" /sid:";
  line += std::to_string(options.session_number);
  line += " /username:";
  line += options.user_name.View();
  line += " /pwd:";
  line += options.password.View();
  // An empty credential string leaves the /httpauth option out altogether.
  if (!proxy_credentials_in_use.empty()) {
    line += " /httpauth:";
    line += proxy_credentials_in_use;
  }
  return line;
}

}  // namespace orv
