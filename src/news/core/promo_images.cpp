/*
 * Gets a news picture from its address through a cache shared by the loading threads. A load
 * normalises the address, looks in the cache, downloads the first candidate that answers, composes
 * the picture and stores it under address and size. Failures end in a plain picture that is not
 * stored, so a later load of the same address tries the network again.
 */
#include "news/core/promo_images.h"

#include <optional>
#include <stdexcept>
#include <vector>

#include "foundation/diagnostics.h"
#include "foundation/site.h"
#include "news/core/news_card.h"
#include "news/core/promo_address.h"
#include "news/core/promo_picture.h"
#include "transfer/http_client.h"

namespace kestrune {

QImage PromoImages::load(const nlohmann::ordered_json& address, const std::function<QSize()>& read_target) {
    // What the diagnostic line names: the address as far as it has been processed.
    std::string shown = address_as_text(address);
    // Stays empty when read_target throws, which is how the last line knows to use the last-resort
    // size.
    std::optional<QSize> target;
    try {
        target = read_target();
        if (!address.is_null() && !address.is_string()) {
            throw std::runtime_error("The picture address is not text: " + shown);
        }
        const std::string normalised = normalise_promo_address(shown, site().base_url);
        shown = normalised;
        const std::string key = promo_cache_key(normalised, *target);
        if (const auto picture = cached(address, *target)) return *picture;
        if (normalised.empty()) return remember(key, plain_picture(*target));

        const HttpOptions options{timeout_, timeout_};
        const std::vector<std::string> candidates = promo_candidates(normalised);
        std::optional<HttpResponse> response;
        // Needs no bound: the candidates hold at least the address itself, and a failure of the
        // last one leaves the loop by throwing. Only HttpError moves on to the next ending; a file
        // that arrives but cannot be decoded ends the load.
        for (std::size_t i = 0; !response; ++i) {
            try {
                response = http_get(candidates[i], {}, options);
                shown = candidates[i];
            } catch (const HttpError&) {
                // The next candidate; when every one fails, the last one's error is reported.
                if (i + 1 == candidates.size()) throw;
            }
        }
        return remember(key, compose_promo_picture(decode_picture(response->body), *target));
    } catch (const std::exception& error) {
        diagnostics::promo_picture_failed(error.what(), shown);
    }
    return plain_picture(target.value_or(LAST_RESORT_PICTURE_SIZE));
}

std::optional<QImage> PromoImages::cached(const nlohmann::ordered_json& address, QSize target) const {
    if (!address.is_null() && !address.is_string()) return std::nullopt;
    // Null is treated as the empty address, so it finds the plain picture stored for that. The key
    // is built before locking to keep the lock short.
    const std::string key = promo_cache_key(
        normalise_promo_address(address.is_string() ? address.get<std::string>() : "", site().base_url), target);
    const std::lock_guard lock(mutex_);
    if (const auto found = news_images_.find(key); found != news_images_.end()) return found->second;
    return std::nullopt;
}

std::map<std::string, QImage> PromoImages::news_images() const {
    const std::lock_guard lock(mutex_);
    return news_images_;
}

QImage PromoImages::remember(const std::string& key, const QImage& picture) {
    const std::lock_guard lock(mutex_);
    // Two threads loading the same key both store their result and the later one stays. The
    // returned copy is made while the lock is still held.
    return news_images_[key] = picture;
}

}  // namespace kestrune
