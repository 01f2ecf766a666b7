// The one point at which test programs redirect the program's connections. Every libcurl handle
// made in this module takes its CURLOPT_CONNECT_TO entries and its certificate authority file
// from connection_seam(). The program itself links the definition in connection_seam.cc, which
// gives nothing, so it always reaches the real hosts and trusts only its built-in roots; test
// programs link a definition of their own (tests/support) that points the sockets at a loopback
// server. There is no run-time switch.
#pragma once

#include <string>
#include <vector>

namespace tolm::network {

struct ConnectionSeam {
  // Entries of the form "HOST:PORT:CONNECT-TO-HOST:CONNECT-TO-PORT" (HOST and PORT may be empty
  // to match any). The request's host name, certificate check and Host header are unchanged.
  std::vector<std::string> connect_to;
  // A PEM file of roots that replaces the built-in ones; empty keeps the built-in ones.
  std::string ca_file;
};

// Called on the requesting thread for every transfer.
ConnectionSeam connection_seam();

}  // namespace tolm::network
