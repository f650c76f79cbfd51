// platform/lifetime/: Forever, the one idiom for objects that live as long as the process.
#pragma once

// An object that lives as long as the process: built on first use and never destroyed, so that
// threads still using it while the process ends (it ends with _Exit, or while connection threads
// run) never meet a destroyed object.
namespace lifetime {

template <typename T>
T& Forever() {
  // The union's destructor does not destroy its member.
  union Holder {
    Holder() : value() {}
    ~Holder() {}  // NOLINT(modernize-use-equals-default): a defaulted one is deleted
    T value;
  };
  static Holder holder;
  return holder.value;
}

}  // namespace lifetime
