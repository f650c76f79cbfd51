#include "clusters/synthetic.h"

#include <iterator>
#include <string_view>
#include <vector>

#include <fmt/format.h>

namespace bench {
namespace {

constexpr std::string_view kHeader =
    "<?xml version=\"1.0\"?>\n<crm_mon version=\"2.1.5\">\n  <summary>\n"
    "    <last_change time=\"Tue Jan 30 10:52:56 2024\" user=\"root\" client=\"cibadmin\"/>\n"
    "    <resources_configured number=\"5000\" disabled=\"0\" blocked=\"0\"/>\n"
    "    <cluster_options stonith-enabled=\"true\" maintenance-mode=\"false\"/>\n  </summary>\n";

void AppendNodes(std::string& out, int nodes) {
  out += "  <nodes>\n";
  for (int n = 0; n < nodes; ++n) {
    fmt::format_to(std::back_inserter(out),
                   "    <node name=\"node{0}\" id=\"{0}\" online=\"true\" standby=\"false\" "
                   "standby_onfail=\"false\" maintenance=\"false\" pending=\"false\" "
                   "unclean=\"false\" shutdown=\"false\" expected_up=\"true\" is_dc=\"{1}\" "
                   "resources_running=\"80\" type=\"member\"/>\n",
                   n, n == 0 ? "true" : "false");
  }
  out += "  </nodes>\n";
}

// One resource entry; running on `node` unless it is negative.
void AppendResource(std::string& out, std::string_view indent, const std::string& id, int node) {
  const bool running = node >= 0;
  fmt::format_to(std::back_inserter(out),
                 "{}<resource id=\"{}\" resource_agent=\"ocf:heartbeat:Dummy\" role=\"{}\" "
                 "active=\"{}\" orphaned=\"false\" blocked=\"false\" managed=\"true\" "
                 "failed=\"false\" failure_ignored=\"false\" nodes_running_on=\"{}\"",
                 indent, id, running ? "Started" : "Stopped", running, running ? 1 : 0);
  if (!running) {
    out += "/>\n";
    return;
  }
  fmt::format_to(std::back_inserter(out),
                 ">\n{0}  <node name=\"node{1}\" id=\"{1}\" cached=\"true\"/>\n{0}</resource>\n",
                 indent, node);
}

void AppendHistory(std::string& out, const std::string& id, int failCount) {
  fmt::format_to(std::back_inserter(out),
                 "      <resource_history id=\"{0}\" orphan=\"false\" "
                 "migration-threshold=\"1000000\" fail-count=\"{1}\">\n"
                 "        <operation_history call=\"12\" task=\"monitor\" rc=\"0\" rc_text=\"ok\" "
                 "interval=\"10000ms\" last-rc-change=\"Tue Jan 30 10:52:56 2024\" "
                 "exec-time=\"20ms\" queue-time=\"0ms\"/>\n"
                 "      </resource_history>\n",
                 id, failCount);
}

void AppendAttributes(std::string& out, int nodes) {
  out += "  <node_attributes>\n";
  for (int n = 0; n < nodes; ++n) {
    fmt::format_to(std::back_inserter(out),
                   "    <node name=\"node{0}\">\n      <attribute name=\"site\" value=\"dc{1}\"/>\n"
                   "      <attribute name=\"rack\" value=\"{0}\"/>\n    </node>\n",
                   n, n % 2);
  }
  out += "  </node_attributes>\n";
}

}  // namespace

// 1,500 primitives (two in five stopped), 250 groups of 4 (one in four stopped), 40 clones with an
// instance for every node (one in eight stopped).
std::string BroadStatus() {
  constexpr int kNodes = 64;
  std::string out(kHeader);
  AppendNodes(out, kNodes);
  std::vector<std::vector<std::string>> history(kNodes);
  auto place = [&](const std::string& id, int node) {
    if (node >= 0) history[static_cast<size_t>(node)].push_back(id);
  };
  out += "  <resources>\n";
  for (int i = 0; i < 1500; ++i) {
    const std::string id = fmt::format("prim-{}", i);
    const int node = i % 5 >= 3 ? -1 : i % kNodes;
    AppendResource(out, "    ", id, node);
    place(id, node);
  }
  for (int g = 0; g < 250; ++g) {
    fmt::format_to(std::back_inserter(out),
                   "    <group id=\"grp-{}\" number_resources=\"4\" managed=\"true\" "
                   "disabled=\"false\">\n",
                   g);
    const int node = g % 4 == 3 ? -1 : g % kNodes;
    for (int m = 0; m < 4; ++m) {
      const std::string id = fmt::format("grp-{}-m{}", g, m);
      AppendResource(out, "      ", id, node);
      place(id, node);
    }
    out += "    </group>\n";
  }
  for (int c = 0; c < 40; ++c) {
    fmt::format_to(std::back_inserter(out),
                   "    <clone id=\"cl-{}\" multi_state=\"false\" unique=\"false\" "
                   "managed=\"true\" disabled=\"false\" failed=\"false\" "
                   "failure_ignored=\"false\">\n",
                   c);
    const std::string id = fmt::format("cl-rsc-{}", c);
    for (int n = 0; n < kNodes; ++n) {
      const int node = n % 8 == 7 ? -1 : n;
      AppendResource(out, "      ", id, node);
      place(id, node);
    }
    out += "    </clone>\n";
  }
  out += "  </resources>\n";
  AppendAttributes(out, kNodes);
  out += "  <node_history>\n";
  for (int n = 0; n < kNodes; ++n) {
    fmt::format_to(std::back_inserter(out), "    <node name=\"node{}\">\n", n);
    int k = 0;
    for (const auto& id : history[static_cast<size_t>(n)]) AppendHistory(out, id, k++ % 3);
    out += "    </node>\n";
  }
  out += "  </node_history>\n</crm_mon>\n";
  return out;
}

// 2,000 primitives spread over 32 nodes, each with a history on every node.
std::string DeepStatus() {
  constexpr int kNodes = 32;
  constexpr int kResources = 2000;
  std::string out(kHeader);
  AppendNodes(out, kNodes);
  out += "  <resources>\n";
  for (int i = 0; i < kResources; ++i) {
    AppendResource(out, "    ", fmt::format("prim-{}", i), i % kNodes);
  }
  out += "  </resources>\n";
  AppendAttributes(out, kNodes);
  out += "  <node_history>\n";
  for (int n = 0; n < kNodes; ++n) {
    fmt::format_to(std::back_inserter(out), "    <node name=\"node{}\">\n", n);
    for (int i = 0; i < kResources; ++i) {
      AppendHistory(out, fmt::format("prim-{}", i), i % 7 == 0 ? 1000000 : i % 3);
    }
    out += "    </node>\n";
  }
  out += "  </node_history>\n</crm_mon>\n";
  return out;
}

// A configuration of 1,500 primitives with attributes and operations, 40 clones and 1,000
// location constraints.
std::string Configuration() {
  std::string out =
      "<cib epoch=\"1\">\n  <configuration>\n    <crm_config>\n"
      "      <cluster_property_set id=\"opts\">\n"
      "        <nvpair id=\"opts-stonith\" name=\"stonith-enabled\" value=\"true\"/>\n"
      "      </cluster_property_set>\n    </crm_config>\n    <resources>\n";
  for (int i = 0; i < 1500; ++i) {
    fmt::format_to(std::back_inserter(out),
                   "      <primitive id=\"prim-{0}\" class=\"ocf\" provider=\"heartbeat\" "
                   "type=\"Dummy\">\n"
                   "        <instance_attributes id=\"prim-{0}-params\">\n"
                   "          <nvpair id=\"prim-{0}-state\" name=\"state\" value=\"/run/{0}\"/>\n"
                   "        </instance_attributes>\n"
                   "        <meta_attributes id=\"prim-{0}-meta\">\n"
                   "          <nvpair id=\"prim-{0}-mt\" name=\"migration-threshold\" "
                   "value=\"3\"/>\n"
                   "        </meta_attributes>\n"
                   "        <operations>\n"
                   "          <op id=\"prim-{0}-mon\" name=\"monitor\" interval=\"10s\" "
                   "timeout=\"20s\"/>\n"
                   "        </operations>\n      </primitive>\n",
                   i);
  }
  for (int c = 0; c < 40; ++c) {
    fmt::format_to(std::back_inserter(out),
                   "      <clone id=\"cl-{0}\">\n        <primitive id=\"cl-rsc-{0}\" "
                   "class=\"ocf\" provider=\"heartbeat\" type=\"Dummy\"/>\n      </clone>\n",
                   c);
  }
  out += "    </resources>\n    <constraints>\n";
  for (int i = 0; i < 1000; ++i) {
    fmt::format_to(std::back_inserter(out),
                   "      <rsc_location id=\"loc-{0}\" rsc=\"prim-{0}\" node=\"node{1}\" "
                   "score=\"{2}\"/>\n",
                   i, i % 64, i % 10 == 0 ? "-INFINITY" : std::to_string(i));
  }
  out += "    </constraints>\n  </configuration>\n  <status/>\n</cib>\n";
  return out;
}

}  // namespace bench
