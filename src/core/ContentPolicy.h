#pragma once

#include <span>
#include <string>
#include <string_view>

namespace quillmere {

// The configured content policy: the page may load only its own files,
// pictures from the asset origin and data: URLs, fetch only from the bridge
// and the product website, and start workers only from its own scripts.
std::string configured_policy(std::string_view website_origin);

// The policy sent with an HTML answer: the configured one with a script-src
// directive holding 'self' and the digests, so that only the page's own
// scripts run. Without digests the policy is only re-spelt.
std::string policy_with_digests(std::string_view configured, std::span<const std::string_view> script_digests,
    std::span<const std::string_view> inline_digests);

std::string policy_with_digests(std::string_view configured, std::span<const std::string> script_digests,
    std::span<const std::string> inline_digests);

}
