/*
 * Turns the XML of a cibadmin query into a Root record, driven by element starts. Parse hands
 * Decode to the code that runs the tool, and Decode has the document read through a
 * ConfigurationHandler. Start takes the state of the parent element and the new element's name,
 * fills or appends a record, and returns the state by which the element's own children are judged.
 * A state tells only what kind of element is open, so the handler also keeps pointers to the open
 * node, primitive, clone and nvpair list; these must be set before the state that reads them is
 * returned.
 */
#include "internal/metrics/collectors/pacemaker/cib/parser.h"

#include <array>

#include "internal/metrics/collectors/pacemaker/xml/decoder.h"
#include "internal/metrics/collectors/pacemaker/xml/document.h"
#include "internal/metrics/collectors/pacemaker/xml/fields.h"

namespace morvane::pacemaker::cib {
namespace {

using pacemaker::xml::Attributes;
using pacemaker::xml::Enter;
using pacemaker::xml::Field;
using pacemaker::xml::kIgnore;
using pacemaker::xml::State;

// The tables pair an XML attribute name with the member that receives it; Start passes the table
// to Enter along with the record to fill.
constexpr Field<Attribute> kAttributeFields[] = {
    {"id", &Attribute::Id}, {"name", &Attribute::Name}, {"value", &Attribute::Value}};
constexpr Field<Node> kNodeFields[] = {{"id", &Node::Id}, {"uname", &Node::Uname}};
constexpr Field<Primitive> kPrimitiveFields[] = {{"id", &Primitive::Id},
                                                 {"class", &Primitive::Class},
                                                 {"type", &Primitive::Type},
                                                 {"provider", &Primitive::Provider}};
constexpr Field<Operation> kOperationFields[] = {{"id", &Operation::Id},
                                                 {"name", &Operation::Name},
                                                 {"role", &Operation::Role},
                                                 {"interval", &Operation::Interval},
                                                 {"timeout", &Operation::Timeout}};
constexpr Field<Clone> kCloneFields[] = {{"id", &Clone::Id}};
// The score is kept as text, so INFINITY and -INFINITY fit as well as plain numbers. The rsc
// attribute lands in Resource.
constexpr Field<RscLocation> kRscLocationFields[] = {{"id", &RscLocation::Id},
                                                     {"node", &RscLocation::Node},
                                                     {"rsc", &RscLocation::Resource},
                                                     {"role", &RscLocation::Role},
                                                     {"score", &RscLocation::Score}};

// Where an element sits in the document; elements elsewhere are ignored.
enum : State {
  // These values share a switch with xml::kDocument, so none may equal it: that would be a
  // duplicate case label and would not compile.
  kRoot = 1,
  kConfiguration,
  kCrmConfig,
  kNodes,
  kNode,
  kResources,
  kPrimitive,
  kOperations,
  kClone,  // a clone or a master
  kConstraints,
  kNvpairs,  // a set of nvpair elements: cluster properties, instance or meta attributes
};

class ConfigurationHandler final : public pacemaker::xml::Handler {
 public:
  explicit ConfigurationHandler(Root& root) : config_(root.Configuration) {}

  errors::Result<State> Start(State parent, std::string_view name,
                              const Attributes& attributes) override {
    switch (parent) {
      case pacemaker::xml::kDocument:
        // The root element is accepted under any name, and its attributes are not read.
        return kRoot;
      case kRoot:
        // The status section beside it is not read.
        return name == "configuration" ? kConfiguration : kIgnore;
      case kConfiguration:
        if (name == "crm_config") return kCrmConfig;
        if (name == "nodes") return kNodes;
        if (name == "resources") return kResources;
        if (name == "constraints") return kConstraints;
        break;
      case kCrmConfig:
        // Repeated sets append to one list: sets of 3 and 2 options give 5 entries, with no trace
        // of which set they came from.
        if (name == "cluster_property_set") return Nvpairs(config_.CrmConfig.ClusterProperties);
        break;
      case kNodes:
        if (name != "node") break;
        // Growing Nodes may move the earlier nodes, so node_ is taken afresh from each
        // emplace_back and refers to the newest entry.
        node_ = &config_.Nodes.emplace_back();
        return Enter(kNode, *node_, kNodeFields, attributes);
      case kNode:
        if (name == "instance_attributes") return Nvpairs(node_->InstanceAttributes);
        break;
      case kResources:
        return InResources(name, attributes);
      case kPrimitive:
        if (name == "instance_attributes") return Nvpairs(primitive_->InstanceAttributes);
        if (name == "meta_attributes") return Nvpairs(primitive_->MetaAttributes);
        if (name == "operations") return kOperations;
        break;
      case kOperations:
        if (name != "op") break;
        // Works for top-level and cloned primitives alike, because primitive_ points at whichever
        // is open. Children of the op are dropped by kIgnore.
        return Enter(kIgnore, primitive_->Operations.emplace_back(), kOperationFields, attributes);
      case kClone:
        if (name == "meta_attributes") return Nvpairs(clone_->MetaAttributes);
        // A second primitive element decodes into the same record.
        if (name == "primitive") return StartPrimitive(clone_->Primitive, attributes);
        break;
      case kConstraints:
        if (name != "rsc_location") break;
        // Rules nested in the constraint are dropped by kIgnore, so a location expressed through
        // them leaves just the attributes listed in the table.
        return Enter(kIgnore, config_.Constraints.RscLocations.emplace_back(), kRscLocationFields,
                     attributes);
      case kNvpairs:
        if (name != "nvpair") break;
        return Enter(kIgnore, nvpairs_->emplace_back(), kAttributeFields, attributes);
      default:
        break;
    }
    return kIgnore;
  }

 private:
  // The pointers below stay valid while the element they were set for is open: nothing is
  // added to the list holding it before it closes.
  State Nvpairs(std::vector<Attribute>& list) {
    // Several parents lead to kNvpairs, so the state cannot tell where an nvpair belongs; this
    // pointer does. Under a primitive's meta_attributes, for example, the nvpairs go to
    // primitive_->MetaAttributes.
    nvpairs_ = &list;
    return kNvpairs;
  }

  errors::Result<State> StartPrimitive(Primitive& primitive, const Attributes& attributes) {
    // The one place that enters kPrimitive, which keeps primitive_ in step with that state.
    primitive_ = &primitive;
    return Enter(kPrimitive, primitive, kPrimitiveFields, attributes);
  }

  errors::Result<State> InResources(std::string_view name, const Attributes& attributes) {
    Resources& resources = config_.Resources;
    if (name == "primitive") return StartPrimitive(resources.Primitives.emplace_back(), attributes);
    // Groups, and the primitives inside them, are not part of the record.
    const bool master = name == "master";
    if (!master && name != "clone") return kIgnore;
    // The choice of list is all that tells a master from a clone afterwards: both use the same
    // record type, state and field table.
    clone_ = &(master ? resources.Masters : resources.Clones).emplace_back();
    return Enter(kClone, *clone_, kCloneFields, attributes);
  }

  // Refers into the caller's Root, which must outlive the handler.
  Configuration& config_;
  Node* node_ = nullptr;
  Primitive* primitive_ = nullptr;
  Clone* clone_ = nullptr;
  std::vector<Attribute>* nvpairs_ = nullptr;
};

}  // namespace

errors::Result<Root> Decode(std::string_view xml) {
  return pacemaker::xml::DecodeInto<ConfigurationHandler, Root>(xml);
}

errors::Result<Root> cibAdminParser::Parse() const {
  // With --local the query is answered from this node's own copy of the configuration.
  const std::array<std::string, 2> args = {"--query", "--local"};
  return pacemaker::xml::RunAndDecode<Root>(cibAdminPath_, args, "error while executing cibadmin",
                                            "could not parse cibadmin status from XML", Decode);
}

}  // namespace morvane::pacemaker::cib
