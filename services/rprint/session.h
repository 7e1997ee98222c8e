// One connection to the remote print and command service: its request read
// with telnet handling, then carried out.
#pragma once

#include <string>

#include "services/connection.h"

namespace pcv::services::rprint {

// What a request does on the PC.
class Host {
 public:
  virtual ~Host() = default;
  virtual bool changeDirectory(const std::string& dir) = 0;
  virtual bool exists(const std::string& path) = 0;
  virtual bool create(const std::string& path) = 0;
  virtual bool append(const std::string& path, const std::string& bytes) = 0;
  // The GDI text printing; it deletes the file afterwards.
  virtual void printText(const std::string& path, const std::string& title) = 0;
  // WinExec(command, SW_SHOWNORMAL): below 32 is an error.
  virtual int exec(const std::string& command) = 0;
  virtual void box(const std::string& message) = 0;
};

// Serves one request.  `printDirectory` is the service's print directory
// (a "cd" request changes it); empty means the current directory.
void Serve(Connection& connection, Host& host, std::string* printDirectory);

}  // namespace pcv::services::rprint
