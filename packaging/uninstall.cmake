# Removes what the last installation put in place: the files of MANIFEST, then the directories
# it created (DIRS_RECORD and DESTDIR_RECORD, written by record-dirs.cmake) once they are empty.
# The configuration file is removed only while it holds the shipped text (SHIPPED_CONFIG): an
# administrator's edits stay.
#
#   cmake -D MANIFEST=... -D DIRS_RECORD=... -D DESTDIR_RECORD=... -D SHIPPED_CONFIG=... \
#         -P uninstall.cmake
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "Nothing to uninstall: ${MANIFEST} does not exist")
endif()
file(STRINGS "${MANIFEST}" files)

# The manifest names the files without DESTDIR; it must be given again, as it was to the
# installation, or files of another tree would be removed.
set(destdir "$ENV{DESTDIR}")
set(installed_to "")
if(EXISTS "${DESTDIR_RECORD}")
  file(READ "${DESTDIR_RECORD}" installed_to)
endif()
if(NOT destdir STREQUAL installed_to)
  message(FATAL_ERROR "The last installation went to DESTDIR='${installed_to}', "
                      "not DESTDIR='${destdir}': nothing removed")
endif()
list(TRANSFORM files PREPEND "${destdir}")

set(made "")
if(EXISTS "${DIRS_RECORD}")
  file(STRINGS "${DIRS_RECORD}" made)
endif()

# True when `dir` is one of the created directories or lies below one.
function(created_by_installation dir result)
  set(${result} FALSE PARENT_SCOPE)
  foreach(top IN LISTS made)
    string(FIND "${dir}/" "${top}/" at)
    if(at EQUAL 0)
      set(${result} TRUE PARENT_SCOPE)
    endif()
  endforeach()
endfunction()

file(SHA256 "${SHIPPED_CONFIG}" shipped)
foreach(file IN LISTS files)
  if(NOT EXISTS "${file}" AND NOT IS_SYMLINK "${file}")
    message(STATUS "Already gone: ${file}")
    continue()
  endif()
  if(file MATCHES "/etc/tavix-exporter/morvane-exporter\\.yaml$" AND NOT IS_SYMLINK "${file}")
    file(SHA256 "${file}" current)
    if(NOT current STREQUAL shipped)
      message(STATUS "Kept: ${file} (changed since it was installed)")
      continue()
    endif()
  endif()
  file(REMOVE "${file}")
  message(STATUS "Removed: ${file}")

  cmake_path(GET file PARENT_PATH dir)
  created_by_installation("${dir}" ours)
  while(ours)
    # rmdir removes a directory only when it is empty.
    execute_process(COMMAND rmdir "${dir}" RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET)
    if(failed)
      break()
    endif()
    message(STATUS "Removed: ${dir}/")
    cmake_path(GET dir PARENT_PATH dir)
    created_by_installation("${dir}" ours)
  endwhile()
endforeach()

# The record keeps the created directories that are still there.
set(left "")
foreach(dir IN LISTS made)
  if(IS_DIRECTORY "${dir}")
    list(APPEND left "${dir}")
  endif()
endforeach()
list(JOIN left "\n" text)
file(WRITE "${DIRS_RECORD}" "${text}")
