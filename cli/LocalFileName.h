#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kestrix {

// Why `name` (a file name as a display knows it, UTF-8) cannot be used as a local file name as
// it stands, or nothing when it can. Such a name must stay a plain name inside the folder it
// is saved to: not empty, not ".", no "..", no separator ("/" or "\", so no leading "/"
// either) and no control character. The reason reads after "it": "holds a separator".
std::optional<std::string> whyNotLocalName(std::string_view name);

}  // namespace kestrix
