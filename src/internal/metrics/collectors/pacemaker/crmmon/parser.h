// pacemaker/crmmon/: decodes the XML of `crm_mon -X --inactive`.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors/result.h"

// The cluster status as `crm_mon -X --inactive` prints it: summary, nodes, resources, node
// attributes and per-node resource history.
namespace morvane::pacemaker::crmmon {

struct Summary {
  struct NodesConfigured {
    int64_t Number = 0;
  };
  struct LastChangeTime {
    std::string Time;
  };
  struct ResourcesConfigured {
    int64_t Number = 0;
    int64_t Disabled = 0;
    int64_t Blocked = 0;
  };
  struct Options {
    bool StonithEnabled = false;
    bool MaintenanceMode = false;
  };

  NodesConfigured Nodes;
  LastChangeTime LastChange;
  ResourcesConfigured Resources;
  Options ClusterOptions;
};

struct Node {
  std::string Name;
  std::string Id;
  bool Online = false;
  bool Standby = false;
  bool StandbyOnFail = false;
  bool Maintenance = false;
  bool Pending = false;
  bool Unclean = false;
  bool Shutdown = false;
  bool ExpectedUp = false;
  bool DC = false;
  int64_t ResourcesRunning = 0;
  std::string Type;
};

struct NodeAttribute {
  std::string Name;
  std::string Value;
};

struct AttributesOfNode {
  std::string Name;
  std::vector<NodeAttribute> Attributes;
};

struct NodeAttributes {
  std::vector<AttributesOfNode> Nodes;
};

struct ResourceHistory {
  std::string Name;
  int64_t MigrationThreshold = 0;
  int64_t FailCount = 0;
};

struct HistoryOfNode {
  std::string Name;
  std::vector<crmmon::ResourceHistory> ResourceHistory;
};

struct NodeHistory {
  std::vector<HistoryOfNode> Nodes;
};

// The node a resource entry runs on.
struct ResourceNode {
  std::string Name;
  std::string Id;
  bool Cached = false;
};

// One resource entry: a primitive, or one instance of a clone or group member.
struct Resource {
  std::string Id;
  std::string Agent;
  std::string Role;
  bool Active = false;
  bool Orphaned = false;
  bool Blocked = false;
  bool Managed = false;
  bool Failed = false;
  bool FailureIgnored = false;
  int64_t NodesRunningOn = 0;
  std::optional<ResourceNode> Node;
};

struct Clone {
  std::string Id;
  bool MultiState = false;
  bool Managed = false;
  bool Failed = false;
  bool FailureIgnored = false;
  bool Unique = false;
  std::vector<Resource> Resources;
};

struct Group {
  std::string Id;
  std::vector<Resource> Resources;
};

// One fencing action of the fencing history.
struct FenceEvent {
  std::string Target;
  std::string Action;
  std::string Status;     // "success", "failed" or "pending"
  std::string Completed;  // "2026-12-15 20:18:34Z"; absent while pending
};

// One failed resource operation.
struct Failure {
  std::string OpKey;  // "<resource>_<task>_<interval in ms>"
  std::string Node;
  std::string Task;
  std::string Interval;
  std::string ExitCode;  // numeric; the text beside it differs between versions
  std::string ExitReason;
  std::string LastRcChange;  // "2026-12-15 02:53:55Z"
};

struct Root {
  std::string Version;
  crmmon::Summary Summary;
  std::vector<Node> Nodes;
  crmmon::NodeAttributes NodeAttributes;
  crmmon::NodeHistory NodeHistory;
  std::vector<Resource> Resources;  // the top-level ones
  std::vector<Clone> Clones;
  std::vector<Group> Groups;
  std::vector<FenceEvent> FenceHistory;
  std::vector<Failure> Failures;
};

// Decodes crm_mon XML into a Root. Booleans and integers that do not read fail the document,
// whether or not anything uses them.
[[nodiscard]] errors::Result<Root> Decode(std::string_view xml);

class Parser {
 public:
  virtual ~Parser() = default;
  // Runs crm_mon afresh and decodes its output.
  [[nodiscard]] virtual errors::Result<Root> Parse() const = 0;
};

// Runs "<crmMonPath> -X --inactive". Errors: "error while executing crm_mon: <cause>",
// "error while parsing crm_mon XML output: <decoder message>".
class crmMonParser final : public Parser {  // NOLINT(readability-identifier-naming)
 public:
  explicit crmMonParser(std::string crmMonPath) : crmMonPath_(std::move(crmMonPath)) {}
  [[nodiscard]] errors::Result<Root> Parse() const override;

 private:
  std::string crmMonPath_;
};

}  // namespace morvane::pacemaker::crmmon
