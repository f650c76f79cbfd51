// pacemaker/cib/: decodes the XML of `cibadmin --query --local`.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors/result.h"

// The cluster configuration as `cibadmin --query --local` prints it: cluster options, nodes,
// resources and constraints. Every field is text.
namespace morvane::pacemaker::cib {

// An nvpair.
struct Attribute {
  std::string Id;
  std::string Name;
  std::string Value;
};

struct CrmConfig {
  std::vector<Attribute> ClusterProperties;  // of every cluster_property_set, in order
};

struct Node {
  std::string Id;
  std::string Uname;
  std::vector<Attribute> InstanceAttributes;
};

struct Operation {
  std::string Id;
  std::string Name;
  std::string Role;
  std::string Interval;
  std::string Timeout;
};

struct Primitive {
  std::string Id;
  std::string Class;
  std::string Type;
  std::string Provider;
  std::vector<Attribute> InstanceAttributes;
  std::vector<Attribute> MetaAttributes;
  std::vector<Operation> Operations;
};

// A clone or a master; the primitive is all empty when the element wraps none (a group).
struct Clone {
  std::string Id;
  std::vector<Attribute> MetaAttributes;
  cib::Primitive Primitive;
};

struct Resources {
  std::vector<cib::Primitive> Primitives;
  std::vector<Clone> Masters;
  std::vector<Clone> Clones;
};

struct RscLocation {
  std::string Id;
  std::string Node;
  std::string Resource;
  std::string Role;
  std::string Score;
};

struct Constraints {
  std::vector<RscLocation> RscLocations;
};

struct Configuration {
  cib::CrmConfig CrmConfig;
  std::vector<Node> Nodes;
  cib::Resources Resources;
  cib::Constraints Constraints;
};

struct Root {
  cib::Configuration Configuration;
};

// Decodes cibadmin XML into a Root; only output that is not well-formed UTF-8 XML fails.
[[nodiscard]] errors::Result<Root> Decode(std::string_view xml);

class Parser {
 public:
  virtual ~Parser() = default;
  // Runs cibadmin afresh and decodes its output.
  [[nodiscard]] virtual errors::Result<Root> Parse() const = 0;
};

// Runs "<cibAdminPath> --query --local". Errors: "error while executing cibadmin: <cause>",
// "could not parse cibadmin status from XML: <decoder message>".
class cibAdminParser final : public Parser {  // NOLINT(readability-identifier-naming)
 public:
  explicit cibAdminParser(std::string cibAdminPath) : cibAdminPath_(std::move(cibAdminPath)) {}
  [[nodiscard]] errors::Result<Root> Parse() const override;

 private:
  std::string cibAdminPath_;
};

}  // namespace morvane::pacemaker::cib
