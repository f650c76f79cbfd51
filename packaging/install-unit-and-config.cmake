# Runs at install time, when the prefix and DESTDIR are known.

# The systemd unit, naming the program where this installation puts it.
if(IS_ABSOLUTE "${MORVANE_SBINDIR}")
  set(SBINDIR "${MORVANE_SBINDIR}")
else()
  set(SBINDIR "${CMAKE_INSTALL_PREFIX}/${MORVANE_SBINDIR}")
endif()
cmake_path(NORMAL_PATH SBINDIR)
string(REGEX REPLACE "(.)/$" "\\1" SBINDIR "${SBINDIR}")
file(READ "${MORVANE_UNIT_TEMPLATE}" template)
file(CONFIGURE OUTPUT "${MORVANE_UNIT_STAGING}/morvane-exporter.service" CONTENT "${template}" @ONLY)
file(INSTALL "${MORVANE_UNIT_STAGING}/morvane-exporter.service"
     DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/systemd/system")

# The configuration file the program refuses to start without. One that exists already is the
# administrator's and is never replaced; it counts as installed (and is removed by uninstalling)
# only while it holds the shipped text.
set(config_dir /etc/tavix-exporter)
set(config "$ENV{DESTDIR}${config_dir}/morvane-exporter.yaml")
if(NOT EXISTS "${config}" AND NOT IS_SYMLINK "${config}")
  file(INSTALL "${MORVANE_SHIPPED_CONFIG}" DESTINATION "${config_dir}"
       RENAME morvane-exporter.yaml)
else()
  set(same FALSE)
  if(EXISTS "${config}" AND NOT IS_DIRECTORY "${config}")
    file(SHA256 "${config}" existing)
    file(SHA256 "${MORVANE_SHIPPED_CONFIG}" shipped)
    if(existing STREQUAL shipped)
      set(same TRUE)
    endif()
  endif()
  if(same)
    message(STATUS "Up-to-date: ${config}")
    # The manifest names files without DESTDIR, as CMake's own entries do.
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${config_dir}/morvane-exporter.yaml")
  else()
    message(STATUS "Kept: ${config} (an existing configuration is never replaced)")
  endif()
endif()
