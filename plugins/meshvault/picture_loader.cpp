// Reading texture pictures from files or the resource store, with the loader's messages.

#include "texture_decode.h"

#include "common/file_read.h"
#include "common/message.h"

namespace {

std::string Quoted(const std::string& name) {
    return "\"" + name + "\"";
}

char AsciiUpper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool EndsWithNoCase(const std::string& name, const char* ext) {
    const std::string e(ext);
    if (name.size() < e.size()) {
        return false;
    }
    for (size_t i = 0; i < e.size(); ++i) {
        if (AsciiUpper(name[name.size() - e.size() + i]) != e[i]) {
            return false;
        }
    }
    return true;
}

std::string TooLargeReason(const TPixelBudget& budget) {
    return std::to_string(budget.width) + " x " + std::to_string(budget.height) +
           " pixels; the limit is " + std::to_string(budget.maxPixels) + " pixels";
}

// The bytes of a picture: a resource's block or the file's contents. On failure `failure` holds
// the reason and Read returns false; the caller adds the box for its format.
class TSource {
public:
    bool Read(const std::string& name, bool fromResource, const char* resourceType,
              TPictureFailure& failure) {
        if (fromResource) {
            bytes_ = FindTextureResource(TextureResourceName(name), resourceType);
            if (bytes_ == nullptr) {
                failure.reason = "not found in the resource store";
                missing_ = true;
                return false;
            }
            return true;
        }
        const TFileRead read = ReadProjectFile(name, kMaxPictureFileBytes, fileBytes_);
        if (read.status != TFileStatus::Ok) {
            failure.reason = FileReadProblem(read, kMaxPictureFileBytes);
            missing_ = read.status == TFileStatus::NotFound;
            return false;
        }
        bytes_ = &fileBytes_;
        return true;
    }
    const uint8_t* Data() const { return bytes_->data(); }
    size_t Size() const { return bytes_->size(); }
    // The read failed because nothing of that name is there.
    bool Missing() const { return missing_; }

private:
    const std::vector<uint8_t>* bytes_ = nullptr;
    std::vector<uint8_t> fileBytes_;
    bool missing_ = false;
};

bool Fail(TPictureFailure& failure, std::string text, std::string caption, std::string reason) {
    failure.text = std::move(text);
    failure.caption = std::move(caption);
    if (!reason.empty()) {
        failure.reason = std::move(reason);
    }
    return false;
}

bool ReadBmp(const std::string& name, bool fromResource, TPicture& out, TPixelBudget& budget,
             TPictureFailure& failure) {
    TSource src;
    if (!src.Read(name, fromResource, "BMP", failure)) {
        return fromResource
                   ? Fail(failure, "File not found in resource - " + name, "BMP Texture", "")
                   : Fail(failure, "Error opening " + name, "BMP Unit", "");
    }
    const std::string cutShort = fromResource ? "Unable to read from resource - " + name
                                              : std::string("Error reading bitmap data");
    switch (DecodeBmp(src.Data(), src.Size(), out, &budget)) {
    case TBmpResult::Ok:
        return true;
    case TBmpResult::ShortPalette:
        return Fail(failure,
                    fromResource ? "Unable to read from resource - " + name
                                 : "Error reading palette",
                    "BMP Unit", "its colour table is cut short");
    case TBmpResult::ShortHeader:
        return Fail(failure, cutShort, "BMP Unit", "its headers are cut short");
    case TBmpResult::ShortPixels:
        return Fail(failure, cutShort, "BMP Unit", "its pixels are cut short");
    case TBmpResult::TooLarge:
        failure.tooLarge = true;
        return Fail(failure, "Error reading bitmap data", "BMP Unit", TooLargeReason(budget));
    case TBmpResult::Unsupported:
        break;
    }
    return Fail(failure, "Error reading bitmap data", "BMP Unit",
                "a kind of BMP that is not read (compressed, 16-bit, or damaged)");
}

bool ReadJpeg(const std::string& name, bool fromResource, TPicture& out, TPixelBudget& budget,
              TPictureFailure& failure) {
    TSource src;
    if (!src.Read(name, fromResource, "JPEG", failure)) {
        return fromResource
                   ? Fail(failure, "File not found in resource - " + name, "JPG Texture", "")
                   : Fail(failure, "Couldn't load JPG - " + Quoted(name), "BMP Unit", "");
    }
    if (!DecodeJpeg(src.Data(), src.Size(), out, &budget)) {
        failure.tooLarge = budget.exceeded;
        return Fail(failure,
                    (fromResource ? "Couldn't load JPG Resource - " : "Couldn't load JPG - ") +
                        Quoted(name),
                    "BMP Unit",
                    budget.exceeded ? TooLargeReason(budget)
                                    : "not a JPEG that can be decoded (damaged, cut short, "
                                      "CMYK or 12-bit)");
    }
    return true;
}

bool ReadTga(const std::string& name, bool fromResource, TPicture& out, TPixelBudget& budget,
             TPictureFailure& failure) {
    TSource src;
    if (!src.Read(name, fromResource, "TGA", failure)) {
        if (fromResource) {
            return Fail(failure, "File not found in resource - " + name, "TGA Texture", "");
        }
        return src.Missing() ? Fail(failure, "File not found  - " + name, "TGA Texture", "")
                             : Fail(failure, "Couldn't read file " + Quoted(name) + ".",
                                    "TGA File Error", "");
    }
    const std::string couldNotLoad = "Couldn't load " + Quoted(name);
    const std::string cutShort = fromResource ? "Unable to read from resource - " + name
                                              : "Couldn't read file " + Quoted(name) + ".";
    const std::string cutShortCaption = fromResource ? "BMP Unit" : "TGA File Error";
    switch (DecodeTga(src.Data(), src.Size(), out, &budget)) {
    case TTgaResult::Ok:
        return true;
    case TTgaResult::BadImageType:
        return Fail(failure, couldNotLoad + ". Only 24 and 32bit TGA supported.", "TGA File Error",
                    "not a true-colour TGA (only image types 2 and 10 are read)");
    case TTgaResult::ColourMapped:
        return Fail(failure, couldNotLoad + ". Colormapped TGA files not supported.",
                    "TGA File Error", "a colour-mapped TGA");
    case TTgaResult::BadDepth:
        return Fail(failure, couldNotLoad + ". Only 24 and 32 bit TGA files supported.",
                    "TGA File Error", "not 24 or 32 bits per pixel");
    case TTgaResult::TooLarge:
        failure.tooLarge = true;
        return Fail(failure, cutShort, cutShortCaption, TooLargeReason(budget));
    case TTgaResult::BadSize:
        return Fail(failure, cutShort, cutShortCaption, "a side of 0 or above 16384 pixels");
    case TTgaResult::RunOverflow:
        return Fail(failure, cutShort, cutShortCaption,
                    "a run-length packet runs past the last pixel");
    case TTgaResult::ShortHeader:
    case TTgaResult::ShortData:
        break;
    }
    return Fail(failure, cutShort, cutShortCaption, "cut short");
}

// PNG pictures came after the other three: their failures get a line only, never a box.
bool ReadPng(const std::string& name, bool fromResource, TPicture& out, TPixelBudget& budget,
             TPictureFailure& failure) {
    TSource src;
    if (!src.Read(name, fromResource, "PNG", failure)) {
        return false;
    }
    if (!DecodePng(src.Data(), src.Size(), out, &budget)) {
        failure.tooLarge = budget.exceeded;
        return Fail(failure, "", "",
                    budget.exceeded ? TooLargeReason(budget)
                                    : "not a PNG that can be decoded (damaged or cut short)");
    }
    return true;
}

using TReader = bool (*)(const std::string&, bool, TPicture&, TPixelBudget&, TPictureFailure&);

TReader ReaderFor(TPictureFormat format) {
    switch (format) {
    case TPictureFormat::Bmp:
        return ReadBmp;
    case TPictureFormat::Jpeg:
        return ReadJpeg;
    case TPictureFormat::Tga:
        return ReadTga;
    case TPictureFormat::Png:
        return ReadPng;
    case TPictureFormat::None:
        break;
    }
    return nullptr;
}

// One reader with the default budget, its message shown on failure.
bool ReadShowing(TReader read, const std::string& name, bool fromResource, TPicture& out) {
    TPixelBudget budget;
    TPictureFailure failure;
    TPicture pic;
    if (!read(name, fromResource, pic, budget, failure)) {
        if (!failure.text.empty()) {
            ShowMessage(failure.text, failure.caption);
        }
        return false;
    }
    out = std::move(pic);
    return true;
}

} // namespace

TPictureFormat PictureFormatOf(const std::string& name) {
    if (EndsWithNoCase(name, ".BMP")) {
        return TPictureFormat::Bmp;
    }
    if (EndsWithNoCase(name, ".JPG")) {
        return TPictureFormat::Jpeg;
    }
    if (EndsWithNoCase(name, ".TGA")) {
        return TPictureFormat::Tga;
    }
    if (EndsWithNoCase(name, ".PNG")) {
        return TPictureFormat::Png;
    }
    return TPictureFormat::None;
}

bool ReadPicture(const std::string& name, bool fromResource, TPicture& out, uint64_t maxPixels,
                 TPictureFailure& failure) {
    failure = TPictureFailure{};
    const TReader read = ReaderFor(PictureFormatOf(name));
    if (read == nullptr) {
        failure.reason = "not a BMP, JPG, PNG or TGA name";
        return false;
    }
    TPixelBudget budget;
    budget.maxPixels = maxPixels;
    TPicture pic;
    if (!read(name, fromResource, pic, budget, failure)) {
        return false;
    }
    out = std::move(pic);
    return true;
}

bool LoadPicture(const std::string& name, bool fromResource, TPicture& out) {
    const TReader read = ReaderFor(PictureFormatOf(name));
    return read != nullptr && ReadShowing(read, name, fromResource, out);
}
