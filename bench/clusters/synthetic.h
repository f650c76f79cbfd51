#pragma once

#include <string>

// Synthetic Pacemaker clusters for the benchmarks, as crm_mon and cibadmin print them.
namespace bench {

// 64 nodes, ~5,000 resource entries among 1,500 primitives, 250 groups of 4 and 40 clones with an
// instance on every node, each running entry with its history on its node (~2 MB of XML).
[[nodiscard]] std::string BroadStatus();

// 32 nodes x 2,000 primitives, with the history of every resource on every node (64,000
// history entries).
[[nodiscard]] std::string DeepStatus();

// The configuration both clusters share: 1,500 primitives with attributes and operations, 40
// clones and 1,000 location constraints.
[[nodiscard]] std::string Configuration();

}  // namespace bench
