// Fetches one document by a plain HTTP/1.0 GET, straight from its host or through a proxy, and
// holds the body in memory. Used by the download threads of player identities, several at a
// time: each fetch touches only its own record and stack buffers. A URL from a player is
// untrusted: bad bytes, other schemes, odd hosts and (by default) private destinations are
// refused before anything is sent.
#pragma once

#include <cstdint>

// Limits of one fetch. The defaults are the program's; tests shorten the time-outs.
struct URLFetchOptions {
  int connectTimeoutMs = 5000;
  int sendTimeoutMs = 5000;
  int headerTimeoutMs = 8000;
  int bodyTimeoutMs = 5000;
  // Largest accepted "Content-length".
  int64_t maxContentLength = 1 << 20;
};

// A plain record; all members zero when empty. The body comes from malloc and is owned here.
struct URLSource {
  uint8_t *cursor = nullptr;
  uint8_t *data = nullptr;
  uint8_t *end = nullptr;
  // Set when a fetch got through the response header.
  bool valid = false;

  URLSource() = default;
  URLSource(const URLSource &) = delete;
  URLSource &operator=(const URLSource &) = delete;
  ~URLSource() { Clear(); }

  // Fetches the URL (proxy: "host[:port]", null or "" for none); afterwards valid tells whether
  // a body is held. Failures leave the record empty and log nothing.
  void Open(const char *url, const char *proxy, const URLFetchOptions &options = URLFetchOptions());
  // The body and its size when valid, else null (size untouched).
  const uint8_t *GetData(int &size) const;
  // The next byte (0-255), or -1 when not valid or at the end.
  int GetChar();
  void UngetChar();
  // Frees the body and zeroes the record.
  void Clear();

  // Whether loopback, private, link-local, shared, multicast and reserved IPv4 destinations may
  // be fetched (process-wide; default false).
  static void SetAllowPrivateDestinations(bool allow);
  static bool GetAllowPrivateDestinations();
};

// Fetches the URL and writes the body to path (made with permissions 0600, truncated): true
// when every byte was written. The caller builds path from a fixed folder and a checked name.
bool DownloadToFile(const char *url, const char *path, const char *proxy,
                    const URLFetchOptions &options = URLFetchOptions());
// A malloc block with a copy of the body (the caller frees it) and its size; null with size 0
// when the fetch failed.
void *DownloadToMemory(const char *url, int &size, const char *proxy,
                       const URLFetchOptions &options = URLFetchOptions());

// The parts of a URL as the fetcher would use them; false when the URL is refused. Exposed for
// tests and callers that want to check a URL before queueing it.
struct URLParts {
  char host[640];
  int port;
  // The request target without escaping, cut to 511 bytes.
  char target[512];
};
bool ParseURL(const char *url, bool throughProxy, URLParts &parts);
