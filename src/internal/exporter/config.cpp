/*
 * Reads one YAML text in three ways: into the exporter's Config, into the scrape Settings, or only
 * to check that it is a mapping. Each way takes the first document and passes it to a
 * FieldDecoder, which keeps any failure until Result is returned. A key that is absent leaves its
 * target as the caller set it, so defaults must be filled in before decoding.
 */
#include "internal/exporter/config.h"

#include <fmt/format.h>

#include "internal/exporter/yaml_fields.h"

namespace morvane::exporter {
namespace {

void DecodeLogging(FieldDecoder& d, const YAML::Node& node, logger::Config& log) {
  // A "log:" key with no value is present but null, and clears the log settings, defaults
  // included; leaving the key out keeps them.
  if (node.IsNull()) {
    log = logger::Config{"", "", "", std::chrono::nanoseconds(0)};
    return;
  }
  // Returning early loses nothing: the decoder is the caller's, whose Result reports the refusal.
  if (!d.Mapping(node, "logger.Config")) return;
  if (const auto v = node["level"]) d.Text(v, log.Level);
  if (const auto v = node["log_path"]) d.Text(v, log.LogPath);
  if (const auto v = node["max_size"]) d.Text(v, log.MaxSize);
  if (const auto v = node["max_age"]) d.Duration(v, log.MaxAge);
}

}  // namespace

errors::Result<void> DecodeConfig(std::string_view text, Config& config) {
  auto doc = ParseFirstDocument(text);
  if (!doc) {
    // An empty file holds no setting: the defaults stay.
    if (doc.error().Text() == "EOF") return {};
    return std::move(doc).error();
  }
  FieldDecoder d;
  if (!d.Mapping(*doc, "exporter.Config")) return d.Result();
  if (const auto v = (*doc)["log"]) DecodeLogging(d, v, config.Logging);
  if (const auto v = (*doc)["address"]) d.Text(v, config.Address);
  if (const auto v = (*doc)["port"]) d.Integer(v, config.Port);
  if (const auto v = (*doc)["metricsPath"]) d.Text(v, config.MetricsPath);
  if (const auto v = (*doc)["header_timeout"]) d.Duration(v, config.HeaderTimeout);
  if (const auto v = (*doc)["idle_timeout"]) d.Duration(v, config.IdleTimeout);
  if (const auto v = (*doc)["max_connections"]) d.Integer(v, config.MaxConnections);
  if (const auto v = (*doc)["scrape_timeout"]) d.Duration(v, config.ScrapeTimeout);
  if (const auto v = (*doc)["tool_timeout"]) d.Duration(v, config.ToolTimeout);
  if (const auto v = (*doc)["tool_output_limit"]) d.Text(v, config.ToolOutputLimit);
  return d.Result();
}

errors::Result<void> DecodeSettings(std::string_view text, config::Settings& settings) {
  auto doc = ParseFirstDocument(text);
  // Unlike the other two readings, an empty text is an error here, as "EOF" gets no exception.
  if (!doc) return std::move(doc).error();
  FieldDecoder d;
  if (!d.Mapping(*doc, "config.Settings")) return d.Result();
  if (const auto v = (*doc)["scrape_uri"]) d.Text(v, settings.ScrapeUri);
  if (const auto v = (*doc)["insecure"]) d.Boolean(v, settings.Insecure);
  return d.Result();
}

errors::Result<void> CheckConfigText(std::string_view text) {
  auto doc = ParseFirstDocument(text);
  if (!doc) {
    if (doc.error().Text() == "EOF") return {};
    return std::move(doc).error();
  }
  FieldDecoder d;
  // The return value can go unused because Result carries the refusal; no key is looked up.
  d.Mapping(*doc, "struct {}");
  return d.Result();
}

}  // namespace morvane::exporter
