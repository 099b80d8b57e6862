/*
 * Opens libcurl at run time and fills a table of function pointers that the embedders call
 * through. curl() does this on first use and returns the same table afterwards; a missing library
 * or function ends in an exception and no table.
 */
#include "check/embedders/Curl.h"

#include <dlfcn.h>

#include <string>

#include "check/platform/Failure.h"

namespace tolvane::check::embedders {

namespace {

constexpr const char* kLibrary = "libcurl.so.4";

template <class Function>
void bind(void* library, Function& function, const char* name) {
  void* symbol = dlsym(library, name);
  if (!symbol) throw platform::illegalState(std::string("the HTTP library ") + kLibrary + " lacks " + name);
  function = reinterpret_cast<Function>(symbol);
}

Curl load() {
  // RTLD_NOW resolves the library's symbols here, so an unmet one fails the load and not a later
  // request.
  void* library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (!library) {
    // dlerror() clears its message when read, so it is called once and kept.
    const char* why = dlerror();
    throw platform::illegalState(std::string("could not load the HTTP library ") + kLibrary +
                                 (why ? std::string(": ") + why : std::string()));
  }
  // Kept loaded for the rest of the process: handles may live until exit.
  Curl curl{};
  bind(library, curl.global_init, "curl_global_init");
  bind(library, curl.easy_init, "curl_easy_init");
  bind(library, curl.easy_setopt, "curl_easy_setopt");
  bind(library, curl.easy_perform, "curl_easy_perform");
  bind(library, curl.easy_getinfo, "curl_easy_getinfo");
  bind(library, curl.easy_cleanup, "curl_easy_cleanup");
  bind(library, curl.easy_strerror, "curl_easy_strerror");
  bind(library, curl.slist_append, "curl_slist_append");
  bind(library, curl.slist_free_all, "curl_slist_free_all");
  bind(library, curl.url, "curl_url");
  bind(library, curl.url_set, "curl_url_set");
  bind(library, curl.url_get, "curl_url_get");
  bind(library, curl.url_cleanup, "curl_url_cleanup");
  bind(library, curl.free, "curl_free");
  // Comes after the last bind, so nothing is initialised if a function is missing, and before any
  // handle is made.
  curl.global_init(CURL_GLOBAL_DEFAULT);
  return curl;
}

}  // namespace

const Curl& curl() {
  // A load that throws is tried again by the next caller, which reports it too.
  static const Curl loaded = load();
  return loaded;
}

}  // namespace tolvane::check::embedders
