// Reading texture pictures from files or the resource store, with the loader's messages.
//
// One table describes every format the loader reads: the name's extension that chooses it, the
// resource type, the decoder, the name the messages use for it, and what each of its failures
// shows. Reading a picture is then the same steps for every format: find its row, get the
// bytes, decode them, and on failure look the failure up in the row.

#include "texture_decode.h"

#include "common/file_read.h"
#include "common/message.h"

#include <iterator>

namespace {

// What a read gave: the picture (its pixels, size and pixel format), or the failure that says
// why there is none.
struct TPictureResult {
    TPicture picture;
    TPictureFailure failure;
    bool ok = false;
};

// Failures that are not the decoder's: the source has no bytes of that name, or has something
// that cannot be read. Decoder results are 0 for success and positive otherwise.
constexpr int kDecoded = 0;
constexpr int kMissing = -1;
constexpr int kUnreadable = -2;
constexpr int kUndecodable = 1; // the JPEG and PNG decoders say no more than that
static_assert(static_cast<int>(TBmpResult::Ok) == kDecoded);
static_assert(static_cast<int>(TTgaResult::Ok) == kDecoded);

// How a box names the picture: not at all, as passed, or in double quotes.
enum class TNaming { None, Plain, Quoted };

// A message box: `before`, the name as `naming` says, `after`; under `caption`. No box when the
// caption is null.
struct TBox {
    const char* before;
    TNaming naming;
    const char* after;
    const char* caption;
};

// One way a format's read fails: its box when the picture comes from a file, its box when it
// comes from the resource store, and the reason for the diagnostic line (null: the reason the
// source gave). A picture refused by the pixel budget gets the budget's reason instead.
struct TFailureRow {
    int code;
    TBox file;
    TBox resource;
    const char* reason;
};

using TDecode = int (*)(const uint8_t* data, size_t size, TPicture& out, TPixelBudget& budget);

// A format the loader reads. The last of its failure rows also stands for any code not listed.
struct TFormatRow {
    TPictureFormat format;
    const char* extension;    // the name's last four characters, upper case
    const char* name;         // as the messages name the format
    const char* resourceType; // its type in the resource store
    TDecode decode;
    const TFailureRow* failures;
    size_t failureCount;
};

constexpr TBox kNoBox{"", TNaming::None, "", nullptr};

int DecodeBmpPicture(const uint8_t* data, size_t size, TPicture& out, TPixelBudget& budget) {
    return static_cast<int>(DecodeBmp(data, size, out, &budget));
}
int DecodeJpegPicture(const uint8_t* data, size_t size, TPicture& out, TPixelBudget& budget) {
    return DecodeJpeg(data, size, out, &budget) ? kDecoded : kUndecodable;
}
int DecodePngPicture(const uint8_t* data, size_t size, TPicture& out, TPixelBudget& budget) {
    return DecodePng(data, size, out, &budget) ? kDecoded : kUndecodable;
}
int DecodeTgaPicture(const uint8_t* data, size_t size, TPicture& out, TPixelBudget& budget) {
    return static_cast<int>(DecodeTga(data, size, out, &budget));
}

constexpr int Code(TBmpResult result) {
    return static_cast<int>(result);
}
constexpr int Code(TTgaResult result) {
    return static_cast<int>(result);
}

constexpr TBox kBmpOpening{"Error opening ", TNaming::Plain, "", "BMP Unit"};
constexpr TBox kBmpData{"Error reading bitmap data", TNaming::None, "", "BMP Unit"};
constexpr TBox kBmpResourceMissing{"File not found in resource - ", TNaming::Plain, "",
                                   "BMP Texture"};
constexpr TBox kBmpResourceShort{"Unable to read from resource - ", TNaming::Plain, "", "BMP Unit"};
const TFailureRow kBmpFailures[] = {
    {kMissing, kBmpOpening, kBmpResourceMissing, nullptr},
    {kUnreadable, kBmpOpening, kBmpResourceMissing, nullptr},
    {Code(TBmpResult::ShortPalette),
     {"Error reading palette", TNaming::None, "", "BMP Unit"},
     kBmpResourceShort,
     "its colour table is cut short"},
    {Code(TBmpResult::ShortHeader), kBmpData, kBmpResourceShort, "its headers are cut short"},
    {Code(TBmpResult::ShortPixels), kBmpData, kBmpResourceShort, "its pixels are cut short"},
    {Code(TBmpResult::TooLarge), kBmpData, kBmpData, nullptr},
    {Code(TBmpResult::Unsupported), kBmpData, kBmpData,
     "a kind of BMP that is not read (compressed, 16-bit, or damaged)"},
};

constexpr TBox kJpegFile{"Couldn't load JPG - ", TNaming::Quoted, "", "BMP Unit"};
const TFailureRow kJpegFailures[] = {
    {kMissing,
     kJpegFile,
     {"File not found in resource - ", TNaming::Plain, "", "JPG Texture"},
     nullptr},
    {kUnreadable, kJpegFile, kJpegFile, nullptr},
    {kUndecodable,
     kJpegFile,
     {"Couldn't load JPG Resource - ", TNaming::Quoted, "", "BMP Unit"},
     "not a JPEG that can be decoded (damaged, cut short, CMYK or 12-bit)"},
};

// PNG pictures came after the other three: their failures get a line only, never a box.
const TFailureRow kPngFailures[] = {
    {kMissing, kNoBox, kNoBox, nullptr},
    {kUnreadable, kNoBox, kNoBox, nullptr},
    {kUndecodable, kNoBox, kNoBox, "not a PNG that can be decoded (damaged or cut short)"},
};

constexpr TBox kTgaResourceMissing{"File not found in resource - ", TNaming::Plain, "",
                                   "TGA Texture"};
constexpr TBox kTgaCannotRead{"Couldn't read file ", TNaming::Quoted, ".", "TGA File Error"};
constexpr TBox kTgaResourceShort{"Unable to read from resource - ", TNaming::Plain, "", "BMP Unit"};
constexpr TBox kTgaOnlyTrueColour{"Couldn't load ", TNaming::Quoted,
                                  ". Only 24 and 32bit TGA supported.", "TGA File Error"};
constexpr TBox kTgaColourMapped{"Couldn't load ", TNaming::Quoted,
                                ". Colormapped TGA files not supported.", "TGA File Error"};
constexpr TBox kTgaDepth{"Couldn't load ", TNaming::Quoted,
                         ". Only 24 and 32 bit TGA files supported.", "TGA File Error"};
const TFailureRow kTgaFailures[] = {
    {kMissing,
     {"File not found  - ", TNaming::Plain, "", "TGA Texture"},
     kTgaResourceMissing,
     nullptr},
    {kUnreadable, kTgaCannotRead, kTgaResourceMissing, nullptr},
    {Code(TTgaResult::BadImageType), kTgaOnlyTrueColour, kTgaOnlyTrueColour,
     "not a true-colour TGA (only image types 2 and 10 are read)"},
    {Code(TTgaResult::ColourMapped), kTgaColourMapped, kTgaColourMapped, "a colour-mapped TGA"},
    {Code(TTgaResult::BadDepth), kTgaDepth, kTgaDepth, "not 24 or 32 bits per pixel"},
    {Code(TTgaResult::TooLarge), kTgaCannotRead, kTgaResourceShort, nullptr},
    {Code(TTgaResult::BadSize), kTgaCannotRead, kTgaResourceShort,
     "a side of 0 or above 16384 pixels"},
    {Code(TTgaResult::RunOverflow), kTgaCannotRead, kTgaResourceShort,
     "a run-length packet runs past the last pixel"},
    {Code(TTgaResult::ShortHeader), kTgaCannotRead, kTgaResourceShort, "cut short"},
    {Code(TTgaResult::ShortData), kTgaCannotRead, kTgaResourceShort, "cut short"},
};

// In the order the messages list them.
const TFormatRow kFormats[] = {
    {TPictureFormat::Bmp, ".BMP", "BMP", "BMP", DecodeBmpPicture, kBmpFailures,
     std::size(kBmpFailures)},
    {TPictureFormat::Jpeg, ".JPG", "JPG", "JPEG", DecodeJpegPicture, kJpegFailures,
     std::size(kJpegFailures)},
    {TPictureFormat::Png, ".PNG", "PNG", "PNG", DecodePngPicture, kPngFailures,
     std::size(kPngFailures)},
    {TPictureFormat::Tga, ".TGA", "TGA", "TGA", DecodeTgaPicture, kTgaFailures,
     std::size(kTgaFailures)},
};

// Only a to z are changed, so the result does not depend on the locale and bytes above ASCII pass
// through as they are.
char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool EndsWithNoCase(const std::string& name, const std::string& ending) {
    if (name.size() < ending.size()) {
        return false;
    }
    for (size_t i = 0; i < ending.size(); ++i) {
        if (AsciiUpper(name[name.size() - ending.size() + i]) != ending[i]) {
            return false;
        }
    }
    return true;
}

const TFormatRow* FormatRowOf(const std::string& name) {
    for (const TFormatRow& row : kFormats) {
        if (EndsWithNoCase(name, row.extension)) {
            return &row;
        }
    }
    return nullptr;
}

// "not a BMP, JPG, PNG or TGA name"
std::string NotAPictureName() {
    std::string names;
    for (size_t i = 0; i < std::size(kFormats); ++i) {
        names += i == 0 ? "" : (i + 1 == std::size(kFormats) ? " or " : ", ");
        names += kFormats[i].name;
    }
    return "not a " + names + " name";
}

// Meaningful only after a decoder has refused the picture, since that is when width and height are
// recorded; before that they are 0. A refused 16384 x 16384 picture under the default budget gives
// "16384 x 16384 pixels; the limit is 67108864 pixels".
std::string TooLargeReason(const TPixelBudget& budget) {
    return std::to_string(budget.width) + " x " + std::to_string(budget.height) +
           " pixels; the limit is " + std::to_string(budget.maxPixels) + " pixels";
}

std::string BoxText(const TBox& box, const std::string& name) {
    const std::string shown = box.naming == TNaming::Quoted  ? "\"" + name + "\""
                              : box.naming == TNaming::Plain ? name
                                                             : std::string();
    return box.before + shown + box.after;
}

const TFailureRow& FailureRow(const TFormatRow& format, int code) {
    for (size_t i = 0; i < format.failureCount; ++i) {
        if (format.failures[i].code == code) {
            return format.failures[i];
        }
    }
    return format.failures[format.failureCount - 1];
}

// Fills `failure` from the row of `code`; the source's reason stays when the row has none.
void Describe(const TFormatRow& format, int code, const std::string& name, bool fromResource,
              const TPixelBudget& budget, TPictureFailure& failure) {
    const TFailureRow& row = FailureRow(format, code);
    const TBox& box = fromResource ? row.resource : row.file;
    if (box.caption != nullptr) {
        failure.text = BoxText(box, name);
        failure.caption = box.caption;
    }
    failure.tooLarge = budget.exceeded;
    if (budget.exceeded) {
        failure.reason = TooLargeReason(budget);
    } else if (row.reason != nullptr) {
        failure.reason = row.reason;
    }
}

// Gets the bytes of `name` (a resource's block or the file's contents) and decodes them.
TPictureResult ReadWith(const TFormatRow& format, const std::string& name, bool fromResource,
                        uint64_t maxPixels) {
    TPictureResult result;
    TPixelBudget budget;
    budget.maxPixels = maxPixels;
    const std::vector<uint8_t>* bytes = nullptr;
    std::vector<uint8_t> fileBytes;
    int code = kDecoded;
    if (fromResource) {
        bytes = FindTextureResource(TextureResourceName(name), format.resourceType);
        if (bytes == nullptr) {
            result.failure.reason = "not found in the resource store";
            code = kMissing;
        }
    } else {
        const TFileRead read = ReadProjectFile(name, kMaxPictureFileBytes, fileBytes);
        if (read.status == TFileStatus::Ok) {
            bytes = &fileBytes;
        } else {
            result.failure.reason = FileReadProblem(read, kMaxPictureFileBytes);
            code = read.status == TFileStatus::NotFound ? kMissing : kUnreadable;
        }
    }
    if (bytes != nullptr) {
        code = format.decode(bytes->data(), bytes->size(), result.picture, budget);
    }
    result.ok = code == kDecoded;
    if (!result.ok) {
        result.picture = TPicture{};
        Describe(format, code, name, fromResource, budget, result.failure);
    }
    return result;
}

TPictureResult Read(const std::string& name, bool fromResource, uint64_t maxPixels) {
    const TFormatRow* format = FormatRowOf(name);
    if (format == nullptr) {
        TPictureResult result;
        result.failure.reason = NotAPictureName();
        return result;
    }
    return ReadWith(*format, name, fromResource, maxPixels);
}

} // namespace

TPictureFormat PictureFormatOf(const std::string& name) {
    const TFormatRow* format = FormatRowOf(name);
    return format != nullptr ? format->format : TPictureFormat::None;
}

bool ReadPicture(const std::string& name, bool fromResource, TPicture& out, uint64_t maxPixels,
                 TPictureFailure& failure) {
    TPictureResult result = Read(name, fromResource, maxPixels);
    failure = std::move(result.failure);
    if (result.ok) {
        out = std::move(result.picture);
    }
    return result.ok;
}

bool LoadPicture(const std::string& name, bool fromResource, TPicture& out) {
    TPictureFailure failure;
    if (ReadPicture(name, fromResource, out, kMaxPicturePixels, failure)) {
        return true;
    }
    if (!failure.text.empty()) {
        ShowMessage(failure.text, failure.caption);
    }
    return false;
}
