// Loading the news panel's pictures by address: download (trying alternative endings), compose,
// and cache by address and target size. A load never fails: a failure writes two diagnostic
// lines to standard output and gives the plain panel-coloured picture. Loads may run on any
// thread, several at once: the cache is guarded.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include <QImage>
#include <QSize>
#include <nlohmann/json.hpp>

namespace kestrune {

class PromoImages {
public:
    explicit PromoImages(std::chrono::milliseconds timeout = std::chrono::seconds(12)) : timeout_(timeout) {}

    // The picture for `address` (a text, or null for none) at the size `read_target` gives.
    // `read_target` runs first; when it throws, the 820 x 420 last-resort picture is given.
    // Downloads block the calling thread: each candidate waits at most the time-out for
    // connecting and for each piece of data.
    QImage load(const nlohmann::ordered_json& address, const std::function<QSize()>& read_target);

    // The cached picture for `address` at `target`, without any download; none when the cache
    // does not hold it (or the address is not text).
    std::optional<QImage> cached(const nlohmann::ordered_json& address, QSize target) const;

    // A copy of the image cache: successful loads and the plain pictures of the empty address, by
    // promo_cache_key. Never shrinks.
    std::map<std::string, QImage> news_images() const;

private:
    QImage remember(const std::string& key, const QImage& picture);

    const std::chrono::milliseconds timeout_;
    mutable std::mutex mutex_;  // guards news_images_; never held during a download
    std::map<std::string, QImage> news_images_;
};

}  // namespace kestrune
