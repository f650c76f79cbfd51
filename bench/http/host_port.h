// The bench clients' "host:port" argument (a numeric IPv4 address) as a socket address.
#pragma once

#include <arpa/inet.h>
#include <cstdint>
#include <cstdlib>
#include <netinet/in.h>
#include <optional>
#include <string>
#include <string_view>

inline std::optional<sockaddr_in> ParseHostPort(std::string_view address) {
  const size_t colon = address.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string host(address.substr(0, colon));
  const std::string port(address.substr(colon + 1));
  sockaddr_in server{};
  server.sin_family = AF_INET;
  server.sin_port = htons(static_cast<std::uint16_t>(std::atoi(port.c_str())));
  if (inet_pton(AF_INET, host.c_str(), &server.sin_addr) != 1) return std::nullopt;
  return server;
}
