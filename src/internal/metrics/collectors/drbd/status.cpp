#include "internal/metrics/collectors/drbd/status.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

namespace morvane::drbd {
namespace {

using Json = nlohmann::json;

// How a value that does not fit shows in an error: numbers as written, other values by type.
std::string Describe(const Json& value) {
  if (value.is_number()) return value.dump();
  return value.type_name();
}

errors::Error Mismatch(std::string_view want, const Json& got) {
  return errors::Error(fmt::format("want {}, got {}", want, Describe(got)));
}

// Reads the listed keys of one JSON object into a record. The first failure is kept and every
// later read is skipped, so a decoder lists its keys one after the other and asks Done() once.
// nlohmann's own conversions are not used for numbers: they accept 1.5 and 1e3 as integers and
// wrap 2^63 into a negative number.
class ObjectReader {
 public:
  explicit ObjectReader(const Json& object) : object_(object) {}

  void Int(std::string_view key, int64_t& out) {
    const Json* value = Find(key);
    if (value == nullptr) return;
    if (value->is_number_unsigned()) {
      const auto number = value->get<uint64_t>();
      if (number > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        Fail(key, Mismatch("a signed 64-bit integer", *value));
        return;
      }
      out = static_cast<int64_t>(number);
    } else if (value->is_number_integer()) {
      out = value->get<int64_t>();
    } else {
      Fail(key, Mismatch("an integer", *value));
    }
  }

  void Double(std::string_view key, double& out) {
    const Json* value = Find(key);
    if (value == nullptr) return;
    if (!value->is_number()) return Fail(key, Mismatch("a number", *value));
    out = value->get<double>();
  }

  void String(std::string_view key, std::string& out) {
    const Json* value = Find(key);
    if (value == nullptr) return;
    if (!value->is_string()) return Fail(key, Mismatch("a string", *value));
    out = value->get_ref<const Json::string_t&>();
  }

  void Bool(std::string_view key, bool& out) {
    const Json* value = Find(key);
    if (value == nullptr) return;
    if (!value->is_boolean()) return Fail(key, Mismatch("a boolean", *value));
    out = value->get<bool>();
  }

  // An array of records, each decoded by `decode(ObjectReader&, Record&)`.
  template <typename Record, typename Decode>
  void Array(std::string_view key, std::vector<Record>& out, Decode decode) {
    const Json* value = Find(key);
    if (value == nullptr) return;
    if (!value->is_array()) return Fail(key, Mismatch("an array", *value));
    out.reserve(value->size());
    for (size_t i = 0; i < value->size(); ++i) {
      auto record = DecodeRecord<Record>((*value)[i], decode);
      if (!record) return Fail(fmt::format("{}[{}]", key, i), std::move(record).error());
      out.push_back(std::move(*record));
    }
  }

  [[nodiscard]] errors::Result<void> Done() && {
    if (error_) return std::move(*error_);
    return {};
  }

  // A record from an array element: an object, or null for a record left at its zero values.
  template <typename Record, typename Decode>
  [[nodiscard]] static errors::Result<Record> DecodeRecord(const Json& element, Decode decode) {
    Record record;
    if (element.is_null()) return record;
    if (!element.is_object()) return Mismatch("an object", element);
    ObjectReader reader(element);
    decode(reader, record);
    if (auto done = std::move(reader).Done(); !done) return std::move(done).error();
    return record;
  }

 private:
  // The value of `key`, or nullptr when the key is absent or null (or an earlier read failed).
  const Json* Find(std::string_view key) const {
    if (error_) return nullptr;
    const auto it = object_.find(key);
    if (it == object_.end() || it->is_null()) return nullptr;
    return &*it;
  }

  void Fail(std::string_view where, errors::Error error) {
    error_ = errors::Wrap(where, std::move(error));
  }

  const Json& object_;
  std::optional<errors::Error> error_;
};

void DecodeDevice(ObjectReader& in, DrbdDevice& device) {
  in.Int("volume", device.Volume);
  in.Int("written", device.Written);
  in.Int("read", device.Read);
  in.Int("al-writes", device.AlWrites);
  in.Int("bm-writes", device.BmWrites);
  in.Int("upper-pending", device.UpPending);
  in.Int("lower-pending", device.LoPending);
  in.Bool("quorum", device.Quorum);
  in.String("disk-state", device.DiskState);
}

void DecodePeerDevice(ObjectReader& in, DrbdPeerDevice& peer) {
  in.Int("volume", peer.Volume);
  in.Int("received", peer.Received);
  in.Int("sent", peer.Sent);
  in.Int("pending", peer.Pending);
  in.Int("unacked", peer.Unacked);
  in.String("peer-disk-state", peer.PeerDiskState);
  in.Double("percent-in-sync", peer.PercentInSync);
  in.String("replication-state", peer.ReplicationState);
  in.Int("out-of-sync", peer.OutOfSync);
}

void DecodeConnection(ObjectReader& in, DrbdConnection& connection) {
  in.Int("peer-node-id", connection.PeerNodeID);
  in.String("peer-role", connection.PeerRole);
  in.String("connection-state", connection.ConnectionState);
  in.Array("peer_devices", connection.PeerDevices, DecodePeerDevice);
}

void DecodeResource(ObjectReader& in, DrbdStatus& resource) {
  in.String("name", resource.Name);
  in.String("role", resource.Role);
  in.Bool("suspended", resource.Suspended);
  in.Array("devices", resource.Devices, DecodeDevice);
  in.Array("connections", resource.Connections, DecodeConnection);
}

// The library's message without its "[json.exception.parse_error.101] " prefix.
std::string_view WithoutExceptionId(std::string_view message) {
  if (message.starts_with("[json.exception.")) {
    if (const auto end = message.find("] "); end != std::string_view::npos) {
      message.remove_prefix(end + 2);
    }
  }
  return message;
}

}  // namespace

errors::Result<std::vector<DrbdStatus>> parseDrbdStatus(std::string_view output) {
  Json document;
  try {
    document = Json::parse(output.begin(), output.end());
  } catch (const Json::exception& e) {
    return errors::Error(std::string(WithoutExceptionId(e.what())));
  }

  std::vector<DrbdStatus> resources;
  if (document.is_null()) return resources;
  if (!document.is_array()) return Mismatch("an array of resources", document);
  resources.reserve(document.size());
  for (size_t i = 0; i < document.size(); ++i) {
    auto resource = ObjectReader::DecodeRecord<DrbdStatus>(document[i], DecodeResource);
    if (!resource) return errors::Wrap(fmt::format("resource {}", i), std::move(resource).error());
    resources.push_back(std::move(*resource));
  }
  return resources;
}

}  // namespace morvane::drbd
