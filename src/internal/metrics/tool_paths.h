#pragma once

// Where the components find their tools and files on a node: the collectors are built with these,
// and the man page lists them.
namespace morvane::metrics {

inline constexpr const char* kCrmMonPath = "/usr/sbin/crm_mon";
inline constexpr const char* kCibAdminPath = "/usr/sbin/cibadmin";
inline constexpr const char* kCorosyncCfgToolPath = "/usr/sbin/corosync-cfgtool";
inline constexpr const char* kCorosyncQuorumToolPath = "/usr/sbin/corosync-quorumtool";
inline constexpr const char* kCorosyncCmapToolPath = "/usr/sbin/corosync-cmapctl";
inline constexpr const char* kDrbdSetupPath = "/sbin/drbdsetup";
inline constexpr const char* kDrbdSplitBrainDir = "/var/run/drbd/splitbrain";
inline constexpr const char* kSbdPath = "/usr/sbin/sbd";
// SUSE and Red Hat keep the SBD configuration here, Debian in the fallback.
inline constexpr const char* kSbdConfigPath = "/etc/sysconfig/sbd";
inline constexpr const char* kSbdConfigFallbackPath = "/etc/default/sbd";

}  // namespace morvane::metrics
