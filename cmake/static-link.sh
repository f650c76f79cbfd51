#!/bin/sh
# Linker launcher of the static executable: runs the link command it is given with every shared
# library on it (libssl.so, libyaml-cpp.so.0.7, ...) replaced by the static archive beside it, so
# that the static executable is one more link of the objects that the dynamic one uses.
# A shared library without its archive stops the link.
set -eu
n=$#
i=0
while [ "$i" -lt "$n" ]; do
  arg=$1
  shift
  i=$((i + 1))
  case $arg in
    /*.so | /*.so.*)
      base=${arg##*/}
      archive="${arg%/*}/${base%%.so*}.a"
      if [ ! -f "$archive" ]; then
        echo "static-link: $arg has no static archive $archive" >&2
        exit 1
      fi
      arg=$archive
      ;;
  esac
  set -- "$@" "$arg"
done
exec "$@"
