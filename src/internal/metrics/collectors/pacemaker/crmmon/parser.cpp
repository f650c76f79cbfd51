/*
 * Turns crm_mon's XML into a Root record holding the cluster summary, nodes, resources, histories
 * and failures. StatusHandler does the mapping: Start picks a record from the parent's state and
 * the element's name, fills it through a field table and returns the state for the children.
 * Decode runs one handler over a small document. A large one is offered to two handlers, split at
 * the node history, with a Root apiece that Joined then concatenates in document order. If the
 * split does not work out, both partial records are dropped and the whole text is decoded again in
 * one pass.
 */
#include "internal/metrics/collectors/pacemaker/crmmon/parser.h"

#include <array>
#include <iterator>
#include <utility>
#include <vector>

#include "internal/metrics/collectors/pacemaker/xml/decoder.h"
#include "internal/metrics/collectors/pacemaker/xml/document.h"
#include "internal/metrics/collectors/pacemaker/xml/fields.h"

namespace morvane::pacemaker::crmmon {
namespace {

using pacemaker::xml::Attributes;
using pacemaker::xml::Enter;
using pacemaker::xml::Field;
using pacemaker::xml::kIgnore;
using pacemaker::xml::State;

// The names in these tables must match crm_mon's spelling exactly, and that spelling is mixed:
// standby_onfail and op_key use underscores, while migration-threshold and last-rc-change use
// hyphens.
constexpr Field<Root> kRootFields[] = {{"version", &Root::Version}};
constexpr Field<Summary::NodesConfigured> kNodesConfiguredFields[] = {
    {"number", &Summary::NodesConfigured::Number}};
constexpr Field<Summary::LastChangeTime> kLastChangeFields[] = {
    {"time", &Summary::LastChangeTime::Time}};
constexpr Field<Summary::ResourcesConfigured> kResourcesConfiguredFields[] = {
    {"number", &Summary::ResourcesConfigured::Number},
    {"disabled", &Summary::ResourcesConfigured::Disabled},
    {"blocked", &Summary::ResourcesConfigured::Blocked}};
constexpr Field<Summary::Options> kClusterOptionsFields[] = {
    {"stonith-enabled", &Summary::Options::StonithEnabled},
    {"maintenance-mode", &Summary::Options::MaintenanceMode}};
constexpr Field<Node> kNodeFields[] = {{"name", &Node::Name},
                                       {"id", &Node::Id},
                                       {"online", &Node::Online},
                                       {"standby", &Node::Standby},
                                       {"standby_onfail", &Node::StandbyOnFail},
                                       {"maintenance", &Node::Maintenance},
                                       {"pending", &Node::Pending},
                                       {"unclean", &Node::Unclean},
                                       {"shutdown", &Node::Shutdown},
                                       {"expected_up", &Node::ExpectedUp},
                                       {"is_dc", &Node::DC},
                                       {"resources_running", &Node::ResourcesRunning},
                                       {"type", &Node::Type}};
constexpr Field<AttributesOfNode> kAttributesOfNodeFields[] = {{"name", &AttributesOfNode::Name}};
constexpr Field<NodeAttribute> kNodeAttributeFields[] = {{"name", &NodeAttribute::Name},
                                                         {"value", &NodeAttribute::Value}};
constexpr Field<HistoryOfNode> kHistoryOfNodeFields[] = {{"name", &HistoryOfNode::Name}};
// The id of a resource_history element is the resource's id; it is stored in the member called
// Name.
constexpr Field<ResourceHistory> kResourceHistoryFields[] = {
    {"id", &ResourceHistory::Name},
    {"migration-threshold", &ResourceHistory::MigrationThreshold},
    {"fail-count", &ResourceHistory::FailCount}};
constexpr Field<Resource> kResourceFields[] = {{"id", &Resource::Id},
                                               {"resource_agent", &Resource::Agent},
                                               {"role", &Resource::Role},
                                               {"active", &Resource::Active},
                                               {"orphaned", &Resource::Orphaned},
                                               {"blocked", &Resource::Blocked},
                                               {"managed", &Resource::Managed},
                                               {"failed", &Resource::Failed},
                                               {"failure_ignored", &Resource::FailureIgnored},
                                               {"nodes_running_on", &Resource::NodesRunningOn}};
constexpr Field<ResourceNode> kResourceNodeFields[] = {
    {"name", &ResourceNode::Name}, {"id", &ResourceNode::Id}, {"cached", &ResourceNode::Cached}};
constexpr Field<Clone> kCloneFields[] = {{"id", &Clone::Id},
                                         {"multi_state", &Clone::MultiState},
                                         {"managed", &Clone::Managed},
                                         {"failed", &Clone::Failed},
                                         {"failure_ignored", &Clone::FailureIgnored},
                                         {"unique", &Clone::Unique}};
constexpr Field<Group> kGroupFields[] = {{"id", &Group::Id}};
constexpr Field<FenceEvent> kFenceEventFields[] = {{"target", &FenceEvent::Target},
                                                   {"action", &FenceEvent::Action},
                                                   {"status", &FenceEvent::Status},
                                                   {"completed", &FenceEvent::Completed}};
constexpr Field<Failure> kFailureFields[] = {{"op_key", &Failure::OpKey},
                                             {"node", &Failure::Node},
                                             {"task", &Failure::Task},
                                             {"interval", &Failure::Interval},
                                             {"exitcode", &Failure::ExitCode},
                                             {"exitreason", &Failure::ExitReason},
                                             {"last-rc-change", &Failure::LastRcChange}};

// Where an element sits in the document; elements elsewhere are ignored.
enum : State {
  // The element name "node" occurs under four of these states (kNodes, kNodeAttributes,
  // kNodeHistory and kResource) and fills a different record under each, so the parent's state is
  // what tells them apart.
  kRoot = 1,
  kSummary,
  kNodes,
  kNodeAttributes,
  kAttributesOfNode,
  kNodeHistory,
  kHistoryOfNode,
  kResources,
  kResource,
  kClone,
  kGroup,
  kFenceHistory,
  kFailures,
};

class StatusHandler final : public pacemaker::xml::Handler {
 public:
  // Writes straight into the given Root, which must outlive the handler. When a document is
  // decoded in two parts, the handlers get separate Roots and so share no data.
  explicit StatusHandler(Root& root) : root_(root) {}

  // Whether a summary was read: unlike the lists, it does not join another part's.
  [[nodiscard]] bool SawSummary() const { return sawSummary_; }

  errors::Result<State> Start(State parent, std::string_view name,
                              const Attributes& attributes) override {
    switch (parent) {
      case pacemaker::xml::kDocument:
        // The root element's name is not checked; its version attribute is the one value taken
        // from it.
        return Enter(kRoot, root_, kRootFields, attributes);
      case kRoot:
        return InRoot(name, attributes);
      case kSummary:
        return InSummary(name, attributes);
      case kNodes:
        if (name != "node") break;
        return Enter(kIgnore, root_.Nodes.emplace_back(), kNodeFields, attributes);
      case kNodeAttributes:
        if (name != "node") break;
        return Enter(kAttributesOfNode, root_.NodeAttributes.Nodes.emplace_back(),
                     kAttributesOfNodeFields, attributes);
      case kAttributesOfNode:
        if (name != "attribute") break;
        // back() is the node whose element is open: kAttributesOfNode is entered just after that
        // node was appended, and no other node is added until it closes. The history, clone and
        // group cases rely on the same rule.
        return Enter(kIgnore, root_.NodeAttributes.Nodes.back().Attributes.emplace_back(),
                     kNodeAttributeFields, attributes);
      case kNodeHistory:
        if (name != "node") break;
        return Enter(kHistoryOfNode, root_.NodeHistory.Nodes.emplace_back(), kHistoryOfNodeFields,
                     attributes);
      case kHistoryOfNode:
        if (name != "resource_history") break;
        // The operations listed inside a resource_history are dropped by kIgnore; the counters on
        // the element itself are what is kept.
        return Enter(kIgnore, root_.NodeHistory.Nodes.back().ResourceHistory.emplace_back(),
                     kResourceHistoryFields, attributes);
      case kResources:
        return InResources(name, attributes);
      case kFenceHistory:
        if (name != "fence_event") break;
        return Enter(kIgnore, root_.FenceHistory.emplace_back(), kFenceEventFields, attributes);
      case kFailures:
        if (name != "failure") break;
        return Enter(kIgnore, root_.Failures.emplace_back(), kFailureFields, attributes);
      case kClone:
        // Groups inside a clone are not part of the record.
        if (name != "resource") break;
        return StartResource(root_.Clones.back().Resources, attributes);
      case kGroup:
        if (name != "resource") break;
        return StartResource(root_.Groups.back().Resources, attributes);
      case kResource:
        // With several node children, the attributes of the last one win.
        if (name != "node") break;
        // Node stays unset for a resource without a node child, so a reader can tell "runs
        // nowhere" from a node with empty fields.
        if (!resource_->Node) resource_->Node.emplace();
        return Enter(kIgnore, *resource_->Node, kResourceNodeFields, attributes);
      default:
        break;
    }
    return kIgnore;
  }

 private:
  // Sections carry no attributes that are recorded, hence the unnamed parameter. A section that
  // appears twice simply adds to the same lists.
  errors::Result<State> InRoot(std::string_view name, const Attributes&) {
    if (name == "summary") {
      // Set on the element's start, so even an empty summary counts as seen. Decode reads it to
      // decide whether two partial records may be joined.
      sawSummary_ = true;
      return kSummary;
    }
    if (name == "nodes") return kNodes;
    if (name == "node_attributes") return kNodeAttributes;
    if (name == "node_history") return kNodeHistory;
    if (name == "resources") return kResources;
    if (name == "fence_history") return kFenceHistory;
    if (name == "failures") return kFailures;
    return kIgnore;
  }

  // The summary's records are single members, not lists, so a repeated element writes into the
  // same record instead of adding an entry.
  errors::Result<State> InSummary(std::string_view name, const Attributes& attributes) {
    Summary& summary = root_.Summary;
    if (name == "nodes_configured") {
      return Enter(kIgnore, summary.Nodes, kNodesConfiguredFields, attributes);
    }
    if (name == "last_change") {
      return Enter(kIgnore, summary.LastChange, kLastChangeFields, attributes);
    }
    if (name == "resources_configured") {
      return Enter(kIgnore, summary.Resources, kResourcesConfiguredFields, attributes);
    }
    if (name == "cluster_options") {
      return Enter(kIgnore, summary.ClusterOptions, kClusterOptionsFields, attributes);
    }
    return kIgnore;
  }

  // Sorts resources by how they are wrapped: a bare one goes to root_.Resources, while one inside
  // a clone or group is added later to that entry's own list. A grouped resource therefore does
  // not show up in root_.Resources.
  errors::Result<State> InResources(std::string_view name, const Attributes& attributes) {
    if (name == "resource") return StartResource(root_.Resources, attributes);
    if (name == "clone")
      return Enter(kClone, root_.Clones.emplace_back(), kCloneFields, attributes);
    if (name == "group")
      return Enter(kGroup, root_.Groups.emplace_back(), kGroupFields, attributes);
    // Bundles and anything else are not part of the record.
    return kIgnore;
  }

  // Called for three kinds of list: the root's, the last clone's and the last group's. The state
  // kResource does not record which, so resource_ is what lets a node child find its resource.
  errors::Result<State> StartResource(std::vector<Resource>& list, const Attributes& attributes) {
    // Stays valid while the resource's children are read: nothing else is added to `list`
    // before the resource closes.
    resource_ = &list.emplace_back();
    return Enter(kResource, *resource_, kResourceFields, attributes);
  }

  Root& root_;
  // Null until the first resource starts. It is read under kResource alone, a state that
  // StartResource returns after setting it.
  Resource* resource_ = nullptr;
  bool sawSummary_ = false;
};

// From this size a document is decoded in two parts side by side, split where the node history
// begins: on a large cluster the resources before it and the history are about half each, and
// expat alone takes longer than the tool's run.
constexpr size_t kApartFrom = size_t{256} << 10;

// Moves the entries of `more` behind those of `to`, keeping the order of both. Lists of 2 and 3
// entries give 5; `more` is left with unspecified or moved-from contents and must not be read
// afterwards.
template <typename T>
void Append(std::vector<T>& to, std::vector<T>& more) {
  // Takes over the whole buffer instead of moving entries one by one. This is the usual case for
  // sections that lie entirely after the split, such as the node history itself.
  if (to.empty()) {
    to = std::move(more);
    return;
  }
  to.insert(to.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

// The record of a document whose elements from some child of the root on were decoded into
// `later`: each list continues with the later part's entries.
Root Joined(Root root, Root& later) {
  // Every list in the record needs a line here: a list left out would lose the later part's
  // entries in large documents while small ones still decoded in full. Entries are not merged by
  // name, so a node listed in both parts stays listed twice. Version and Summary are kept from
  // `root`; those of `later` are ignored.
  Append(root.Nodes, later.Nodes);
  Append(root.NodeAttributes.Nodes, later.NodeAttributes.Nodes);
  Append(root.NodeHistory.Nodes, later.NodeHistory.Nodes);
  Append(root.Resources, later.Resources);
  Append(root.Clones, later.Clones);
  Append(root.Groups, later.Groups);
  Append(root.FenceHistory, later.FenceHistory);
  Append(root.Failures, later.Failures);
  return root;
}

}  // namespace

errors::Result<Root> Decode(std::string_view xml) {
  // A document of 100,000 bytes gives npos and is read in one pass; one of 262,144 bytes or more
  // is searched for the split point. The search is on raw text, not on parsed elements, so a match
  // is just a candidate and *apart is checked below before the parts are used.
  const size_t history =
      xml.size() < kApartFrom ? std::string_view::npos : xml.find("<node_history");
  if (history != std::string_view::npos) {
    Root before;
    Root from;
    StatusHandler first(before);
    StatusHandler second(from);
    auto apart = pacemaker::xml::DecodeApart(xml, history, first, second);
    // An error ends the decoding here; the single pass below is not tried after it.
    if (!apart) return std::move(apart).error();
    // Joined would drop a summary found in the second part, so such a document is decoded whole
    // instead. The same happens when *apart is false. Both parts are local, so whatever they
    // gathered is discarded.
    if (*apart && !second.SawSummary()) return Joined(std::move(before), from);
  }
  // Starts from a fresh Root, so nothing read by an abandoned split can appear twice.
  return pacemaker::xml::DecodeInto<StatusHandler, Root>(xml);
}

errors::Result<Root> crmMonParser::Parse() const {
  // -X asks crm_mon for XML. Without --inactive, resources that are not running would be left out
  // of the output and so of the record.
  const std::array<std::string, 2> args = {"-X", "--inactive"};
  return pacemaker::xml::RunAndDecode<Root>(crmMonPath_, args, "error while executing crm_mon",
                                            "error while parsing crm_mon XML output", Decode);
}

}  // namespace morvane::pacemaker::crmmon
