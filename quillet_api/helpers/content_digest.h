#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <memory>

struct evp_md_ctx_st;

namespace quillet {

// The SHA-512/256 digest of the bytes as 64 lower-case hexadecimal digits:
// the name of content-addressed assets and the content key of view states.
QString contentDigest(const QByteArray& bytes);

// contentDigest of bytes that arrive in pieces.
class ContentDigester {
 public:
  ContentDigester();
  ~ContentDigester();
  ContentDigester(const ContentDigester&) = delete;
  ContentDigester& operator=(const ContentDigester&) = delete;

  void add(const char* data, std::size_t size);
  // The digest of everything added; the digester is spent afterwards.
  QString finish();

 private:
  struct Free {
    void operator()(evp_md_ctx_st* context) const;
  };
  std::unique_ptr<evp_md_ctx_st, Free> context_;
};

}  // namespace quillet
