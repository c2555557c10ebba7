#pragma once

#include <optional>
#include <string>

#include "base/error.h"
#include "settings/gallery_settings.h"
#include "settings/number_text.h"

namespace settings {

inline constexpr char kSaveErrorMessage[] =
    "There has been an error saving your settings to file, please make sure your disk is not full!";

inline constexpr char kThumbSizeTooLarge[] = "Thumbnail size cannot be larger than 400!";
inline constexpr char kThumbSizeTooSmall[] = "Thumbnail size cannot be less than 10!";
inline constexpr char kQualityTooHigh[] = "Thumbnail quality cannot be greater than 100!";
inline constexpr char kSmoothingTooHigh[] = "Thumbnail smoothing cannot be greater than 100!";
inline constexpr char kTooFewPerPage[] = "You must have at least 1 thumbnail per page!";
inline constexpr char kPagePrefixBlank[] = "Your Additional Page Name cannot be left blank!";
inline constexpr char kWidthOverPercent[] = "Table size cannot be greater than 100 percent!";
inline constexpr char kColsBlank[] = "Your Table Cols box cannot be left blank!";
inline constexpr char kRowsBlank[] = "Your Table Rows box cannot be left blank!";
inline constexpr char kWidthBlank[] = "Your Table Width box cannot be left blank!";
inline constexpr char kBorderBlank[] = "Your Table Border cannot be left blank!";
inline constexpr char kSpacingBlank[] = "Your Table Spacing box cannot be left blank!";
inline constexpr char kPaddingBlank[] = "Your Table Padding box cannot be left blank!";

inline constexpr char kPercentUnit[] = "percent";
inline constexpr char kNumberUnit[] = "number";

// The text a check box or the unit option gives its field.
inline std::string FlagText(bool ticked) { return ticked ? "TRUE" : "FALSE"; }
inline std::string UnitText(bool percent_selected) { return percent_selected ? kPercentUnit : kNumberUnit; }

// What "&Ok" ends with: nothing to say (the file is written), a warning about
// the first value that fails its check, or the one error message.
struct SaveOutcome {
  enum class Kind { kSaved, kWarning, kError };
  Kind kind = Kind::kSaved;
  std::string message;  // the text for the message box; empty when saved
  // For an error: what actually went wrong, naming the file or the box.
  std::optional<base::Error> cause;
};

// Runs the checks in their fixed order and stops at the first that fails.
// `values` holds the 17 texts as the window holds them, the four derived
// ones included (WidthUnit "percent" means the "Percent" option is
// selected). A number test on a text that `read` rejects is an error, not a
// warning. Gives kSaved when every check passes.
SaveOutcome CheckSettings(const GallerySettings& values, const StrictReader& read);

// "&Ok": the checks, then the settings file, written whole or not at all.
SaveOutcome SaveSettings(const GallerySettings& values, const StrictReader& read,
                         const std::string& settings_path);

}  // namespace settings
