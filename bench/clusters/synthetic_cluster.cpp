// synthetic_cluster broad|deep DIR: writes a sandbox scenario of the named synthetic cluster,
// DIR/tools/crm_mon.out and DIR/tools/cibadmin.out, for the fake tools to print.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "clusters/synthetic.h"

namespace {

bool Write(const std::filesystem::path& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  out.close();
  if (!out) std::fprintf(stderr, "synthetic_cluster: cannot write %s\n", path.c_str());
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view kind = argc == 3 ? argv[1] : "";
  if (kind != "broad" && kind != "deep") {
    std::fprintf(stderr, "usage: synthetic_cluster broad|deep DIR\n");
    return 2;
  }
  const std::filesystem::path tools = std::filesystem::path(argv[2]) / "tools";
  std::error_code error;
  std::filesystem::create_directories(tools, error);
  if (error) {
    std::fprintf(stderr, "synthetic_cluster: %s: %s\n", tools.c_str(), error.message().c_str());
    return 1;
  }
  const std::string status = kind == "broad" ? bench::BroadStatus() : bench::DeepStatus();
  return Write(tools / "crm_mon.out", status) &&
                 Write(tools / "cibadmin.out", bench::Configuration())
             ? 0
             : 1;
}
