#pragma once

#include <span>
#include <string>
#include <string_view>

#include "internal/metrics/collectors/pacemaker/xml/decoder.h"
#include "platform/errors/result.h"
#include "platform/exec/exec.h"

namespace morvane::pacemaker::xml {

// Decodes `document` into a new record R through a handler H built on it.
template <typename H, typename R>
[[nodiscard]] errors::Result<R> DecodeInto(std::string_view document) {
  R record;
  H handler(record);
  auto decoded = Decode(document, handler);
  if (!decoded) return std::move(decoded).error();
  return record;
}

// Runs the tool at `path` and decodes its output with `decode`. A tool that cannot start or
// exits with a non-zero status fails under `runContext`, whatever it printed; a document that
// does not decode fails under `decodeContext`.
template <typename R>
[[nodiscard]] errors::Result<R> RunAndDecode(const std::string& path,
                                             std::span<const std::string> args,
                                             std::string_view runContext,
                                             std::string_view decodeContext,
                                             errors::Result<R> (*decode)(std::string_view)) {
  auto run = exec::Run(path, args);
  if (!run.status) return errors::Wrap(runContext, run.status.error());
  auto record = decode(run.output);
  if (!record) return errors::Wrap(decodeContext, record.error());
  return record;
}

}  // namespace morvane::pacemaker::xml
