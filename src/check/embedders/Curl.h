#pragma once

#include <curl/curl.h>

namespace tolvane::check::embedders {

// The HTTP library, loaded the first time an embedding is asked for: linked in, it and the
// thirty libraries it pulls in would be mapped by every scan (about 5 MiB resident) and
// loaded at each start, while only the embedding passes ever talk to a server.
struct Curl {
  decltype(&::curl_global_init) global_init;
  decltype(&::curl_easy_init) easy_init;
  decltype(&::curl_easy_setopt) easy_setopt;
  decltype(&::curl_easy_perform) easy_perform;
  decltype(&::curl_easy_getinfo) easy_getinfo;
  decltype(&::curl_easy_cleanup) easy_cleanup;
  decltype(&::curl_easy_strerror) easy_strerror;
  decltype(&::curl_slist_append) slist_append;
  decltype(&::curl_slist_free_all) slist_free_all;
  decltype(&::curl_url) url;
  decltype(&::curl_url_set) url_set;
  decltype(&::curl_url_get) url_get;
  decltype(&::curl_url_cleanup) url_cleanup;
  decltype(&::curl_free) free;
};

// The loaded library, initialised once; throws IllegalStateException when it cannot be loaded.
const Curl& curl();

}  // namespace tolvane::check::embedders
