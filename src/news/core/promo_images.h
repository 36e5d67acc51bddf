// Loading the news panel's pictures by address: download (trying alternative endings), compose,
// and cache by address and target size. A load never fails: a failure writes two diagnostic
// lines to standard output and gives the plain panel-coloured picture.
#pragma once

#include <chrono>
#include <functional>
#include <map>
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

    // The image cache: successful loads and the plain pictures of the empty address, by
    // promo_cache_key. Never shrinks.
    const std::map<std::string, QImage>& news_images() const { return news_images_; }

private:
    std::chrono::milliseconds timeout_;
    std::map<std::string, QImage> news_images_;
};

}  // namespace kestrune
