// Image builtins: pixel images in string arrays (capture, drawing, tiles, transformations,
// collision, pixel access, saving as BMP) and sounds.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <string>
#include <vector>

#include "base/app_context.h"
#include "graphics/framebuffer.h"
#include "graphics/image.h"
#include "graphics/pixel_images.h"
#include "script/builtins.h"
#include "script/expression.h"
#include "script/keyword_table.h"
#include "script/script_errors.h"
#include "script/tokenizer.h"
#include "script/variables.h"

namespace {

// Carries out the script calls that capture, draw, transform, compare, edit and save pictures kept
// in string arrays. A handler reads its parameters by the signature in its table row, wraps the
// array with ImageOf and hands it to the pixel-image operations. Getimage lays the array out:
// element 0 holds only a header, and the tiles follow from element 1. The wrapped PixelImage
// borrows the array's pointers, so it must be taken again after the array is redeclared. Several
// handlers pass results through Report, which raises an interpreter error for a negative one.
PixelImage ImageOf(const ScriptValue* v)
{
    PixelImage img;
    if (v && v->type == ValueStringArray && v->array) {
        img.elements = v->array->strings;
        img.sizes = v->array->capacities;
        img.count = v->array->count;
    }
    return img;
}

// A negative result of the pixel-image operations is the interpreter error to raise.
int32_t Report(AppContext* ctx, int result, int32_t onError)
{
    // Results from 0 up go back to the script unchanged. After an error the script function yields
    // onError instead, which is -1 for saveimage and 0 for the other callers.
    if (result >= 0) return result;
    RaiseScriptError(ctx, -result);
    return onError;
}

// A picture of the screen or of an image file to capture tiles from.
struct CaptureSource {
    std::vector<uint16_t> pixels;
    int width = 0, height = 0;
};

// Loads an image file as an IMAGE control would: "!name" or "@path", a plain name is a bundle
// name. key 0..0xFFFF is the transparent colour (those pixels stay 0); scale 1 resizes the
// picture to scaledW x scaledH. Returns 1, or 0 when the file is missing or unreadable.
int LoadCaptureSource(AppContext* ctx, const char* name, int key, int scale, int scaledW, int scaledH, CaptureSource* out)
{
    // A name that already starts with "!" or "@" goes on as it is; a plain "tiles.bmp" becomes
    // "!tiles.bmp".
    std::string source = name[0] == '!' || name[0] == '@' ? name : std::string("!") + name;
    ImageSource src;
    if (OpenImageFile(ctx, source.c_str(), &src) != IMAGE_OK) return 0;
    ImageHeader header;
    // The pixel count is formed in 64 bits and limited before the buffer is allocated, so a header
    // with huge dimensions is refused without claiming memory.
    int ok = ReadImageHeader(&src, &header) == IMAGE_OK && header.width > 0 && header.height > 0 &&
             (int64_t)header.width * header.height <= kMaxCachedImagePixels;
    if (ok) {
        out->width = header.width, out->height = header.height;
        out->pixels.assign((size_t)header.width * header.height, 0);
        // A key outside 0..0xFFFF, such as the default -1, switches transparency off.
        int transparent = key >= 0 && key <= 0xFFFF, k = key;
        ok = DecodeImageRows(&src, &header, out->pixels.data(), out->width, out->height, 0, 0, &transparent, &k) ==
             IMAGE_OK;
    }
    CloseImageFile(&src);
    if (!ok) return 0;
    // Resizing takes the nearest source pixel by truncating division: from 100 to 50 columns,
    // column 10 reads source column 20 and the last one, 49, reads 98, so the index stays inside
    // the picture. Scaled sizes that are not positive or are too large leave the picture at its
    // own size.
    if (scale == 1 && scaledW > 0 && scaledH > 0 && (int64_t)scaledW * scaledH <= kMaxCachedImagePixels) {
        std::vector<uint16_t> scaled((size_t)scaledW * scaledH);
        for (int r = 0; r < scaledH; r++)
            for (int c = 0; c < scaledW; c++)
                scaled[(size_t)r * scaledW + c] =
                    out->pixels[(size_t)((int64_t)r * out->height / scaledH) * out->width + (int64_t)c * out->width / scaledW];
        out->pixels.swap(scaled);
        out->width = scaledW, out->height = scaledH;
    }
    return 1;
}

// Copies the w x h rectangle at (x, y) of the source into dest; parts outside stay untouched.
void CopySourceRect(const CaptureSource& s, int x, int y, int w, int h, uint16_t* dest)
{
    // Starts at the first row that lies inside the picture: with y = -2 the rows 0 and 1 of dest
    // are skipped.
    for (int r = std::max(0, -y); r < h && y + r < s.height; r++) {
        // Clips the columns on both sides. For x = -3, w = 10 and a picture 5 wide, c0 is 3 and c1
        // is 8, so source columns 0 to 4 land in columns 3 to 7. An empty range copies nothing.
        int c0 = std::max(0, -x), c1 = std::min(w, s.width - x);
        if (c0 < c1)
            std::memcpy(dest + (size_t)r * w + c0, s.pixels.data() + (size_t)(y + r) * s.width + x + c0,
                        (size_t)(c1 - c0) * 2);
    }
}

int32_t BuiltinGetImage(AppContext* ctx, const ScriptBuiltinRow& row)
{
    ScriptValue* array = nullptr;
    int32_t x = 0, y = 0, w = 0, h = 0, cols = 1, rows = 1, key = -1, scale = 0, scaledW = 0, scaledH = 0;
    ScriptValue file;
    file.type = ValueString;
    int read = GetLBasicParams(ctx, row.signature, &array, &x, &y, &w, &h, &cols, &rows, &file, &key, &scale,
                               &scaledW, &scaledH);
    if (read < 0) return 0;
    CaptureSource picture;
    // The file name is the eighth parameter of the signature, so a count of 8 or more means it was
    // given; otherwise the screen is captured.
    bool fromFile = read >= 8;
    int loaded = fromFile ? LoadCaptureSource(ctx, file.text ? file.text : "", key, scale, scaledW, scaledH, &picture) : 1;
    // Freed before the result is tested, so a failed load does not leak the name.
    if (fromFile) FreeValue(&file);
    if (!loaded) return 0;
    if (fromFile) {
        // A width or height of 0 means up to the picture's edge: 200 wide with x = 50 gives 150.
        // It applies to files only; for a screen capture 0 is refused below, as is an x or y at or
        // beyond the edge.
        if (w == 0) w = picture.width - x;
        if (h == 0) h = picture.height - y;
    }
    if (cols <= 0) cols = 1;
    if (rows <= 0) rows = 1;
    int64_t elementBytes = PixelElementBytes(w, h);
    if (w <= 0 || h <= 0 || elementBytes < 0) return 0;
    // One element more than there are tiles, for the header in element 0: 3 columns by 2 rows need
    // 7.
    int64_t count = (int64_t)cols * rows + 1;
    int64_t capacity = elementBytes + 18;  // w x h x 2 + 30
    // Testing count alone first keeps the 64-bit product below from overflowing. The limit applies
    // to the whole array, with 16 bytes added per element.
    if (count > kScriptMaxBlock || count * (capacity + 16) > kScriptMaxBlock) return 0;
    int32_t dims[1] = {(int32_t)count};
    if (!DeclareValue(ctx, array, ValueStringArray, dims, 1, (int32_t)capacity)) return 0;
    // Taken only now, because DeclareValue gives the array its new elements.
    PixelImage img = ImageOf(array);
    const int head[kPixelHeaderWords] = {w, h, x, y, -1, -1};
    for (int k = 0; k < kPixelHeaderWords; k++) SetPixelWord(img, 0, k, head[k]);
    for (int r = 0; r < rows; r++)
        for (int c = 0; c < cols; c++) {
            // Tiles are numbered row by row from 1. With 3 columns, the tile at r = 1, c = 2 is
            // element 6, and its corner lies 2 widths right of x and 1 height below y.
            int j = 1 + r * cols + c, tx = x + c * w, ty = y + r * h;
            if (!fromFile) {
                CaptureScreenTile(ctx, img, j, tx, ty, w, h);
                continue;
            }
            const int words[kPixelHeaderWords] = {w, h, tx, ty, -1, -1};
            for (int k = 0; k < kPixelHeaderWords; k++) SetPixelWord(img, j, k, words[k]);
            CopySourceRect(picture, tx, ty, w, h, PixelData(img, j, w, h));
        }
    return 1;
}

int32_t BuiltinPutImage(AppContext* ctx, const ScriptBuiltinRow& row)
{
    ScriptValue* array = nullptr;
    // These values stand for optional parameters the script leaves out. Index 1 is the first tile,
    // as element 0 holds the header.
    int32_t x = 0, y = 0, mode = 0, refresh = 0, index = 1, key = -1, scaledW = 0, scaledH = 0;
    if (GetLBasicParams(ctx, row.signature, &array, &x, &y, &mode, &refresh, &index, &key, &scaledW, &scaledH) < 0)
        return 0;
    return Report(ctx, PutPixelImage(ctx, ImageOf(array), x, y, mode, refresh, index, key, scaledW, scaledH), 0);
}

int32_t BuiltinPutTiles(AppContext* ctx, const ScriptBuiltinRow& row)
{
    ScriptValue *array = nullptr, *map = nullptr;
    int32_t ox = 0, oy = 0, sx = 0, sy = 0, key = -1;
    if (GetLBasicParams(ctx, row.signature, &array, &map, &ox, &oy, &sx, &sy, &key) < 0) return 0;
    // Checked before map->array is used below, where both dimensions are read to walk the tile
    // map.
    if (DimensionCount(map) != 2) {
        RaiseScriptError(ctx, kErrTwoDimArrayExpected);
        return 0;
    }
    return Report(ctx, PutPixelTiles(ctx, ImageOf(array), map->array->integers, map->array->dims[0], map->array->dims[1], ox, oy, sx, sy, key), 0);
}

int32_t BuiltinTransImage(AppContext* ctx, const ScriptBuiltinRow& row)
{
    ScriptValue* array = nullptr;
    int32_t operation = 0, index = -1;
    if (GetLBasicParams(ctx, row.signature, &array, &operation, &index) < 0) return 0;
    return Report(ctx, TransformPixelImage(ImageOf(array), operation, index), 0);
}

int32_t BuiltinCopyImage(AppContext* ctx, const ScriptBuiltinRow& row)
{
    ScriptValue *source = nullptr, *destination = nullptr;
    int32_t from = -1, to = -1;
    int read = GetLBasicParams(ctx, row.signature, &source, &destination, &from, &to);
    if (read < 0) return 0;
    // Indices must come as a pair and be non-negative. With only the first given, to is still -1
    // and the call is refused; a -1 written by the script is likewise not mistaken for an omitted
    // index.
    if (read >= 3 && (from < 0 || to < 0)) return -1;
    // The result goes to the script directly, so a negative one is a return value here and raises
    // no error.
    return CopyPixelImage(ImageOf(source), ImageOf(destination), read >= 3 ? from : -1, read >= 3 ? to : -1);
}

int32_t BuiltinCrashing(AppContext* ctx, const ScriptBuiltinRow& row)
{
    ScriptValue *a = nullptr, *b = nullptr;
    if (GetLBasicParams(ctx, row.signature, &a, &b) < 0) return 0;
    return Report(ctx, PixelImagesTouch(ImageOf(a), ImageOf(b)), 0);
}

int32_t BuiltinGetPixImage(AppContext* ctx, const ScriptBuiltinRow& row)
{
    ScriptValue* array = nullptr;
    int32_t index = 1, x = 0, y = 0;
    int read = GetLBasicParams(ctx, row.signature, &array, &index, &x, &y);
    if (read < 0) return 0;
    // Whether y was given is passed separately, because its default 0 is also a valid coordinate.
    return ReadImagePixel(ImageOf(array), index, x, y, read >= 4);
}

int32_t BuiltinSetPixImage(AppContext* ctx, const ScriptBuiltinRow& row)
{
    ScriptValue* array = nullptr;
    int32_t index = 1, value = 0, x = 0, y = 0;
    int read = GetLBasicParams(ctx, row.signature, &array, &index, &value, &x, &y);
    if (read < 0) return 0;
    // The value comes before x in the parameters, so y is the fifth here, not the fourth as in the
    // reading function.
    return WriteImagePixel(ImageOf(array), index, value, x, y, read >= 5);
}

int EndsWithBmp(const char* name)
{
    size_t n = std::strlen(name);
    // The length test keeps the pointer from moving before the start of a short name.
    return n >= 4 && strncasecmp(name + n - 4, ".bmp", 4) == 0;
}

int32_t BuiltinSaveImage(AppContext* ctx, const ScriptBuiltinRow& row)
{
    ScriptValue* array = nullptr;
    ScriptValue name;
    name.type = ValueString;
    int32_t host = 0, format = 0, index = 1, quality = 80;
    if (GetLBasicParams(ctx, row.signature, &array, &name, &host, &format, &index, &quality) < 0) return 0;
    // Copied so that the script value can be freed at once, ahead of the several returns below.
    std::string file = name.text ? name.text : "";
    FreeValue(&name);
    PixelImage img = ImageOf(array);
    // Requires the header element and at least one picture after it, with element 0 large enough
    // to hold a header.
    if (img.count < 2 || !img.elements[0] || img.sizes[0] < kPixelHeaderBytes) return Report(ctx, kPixelErrArray, -1);
    if (index < 0 || index >= img.count) return Report(ctx, kPixelErrIndex, -1);
    // Format 0 decides by the extension: "a.BMP" gives 1, anything else gives 2, which ends in the
    // return of 0 below without an error.
    if (format == 0) format = EndsWithBmp(file.c_str()) ? 1 : 2;
    if (format != 1) return 0;  // no encoder for other formats on this platform
    return Report(ctx, SavePixelImageBmp(ctx, img, index, file.c_str(), host != 0), -1);
}

// playsound kind, flags, then a text (kind 1) or a variable: accepted, nothing is played.
int32_t BuiltinPlaySound(AppContext* ctx, const ScriptBuiltinRow&)
{
    int32_t kind = 0, flags = 0;
    if (GetLBasicParams(ctx, "ii", &kind, &flags) < 0) return 0;
    // The type of the third parameter depends on kind, so the list cannot be read with one
    // signature. The first two are read, then the comma by hand, then the rest with a signature of
    // its own.
    NextToken(ctx);
    if (ctx->script.scriptError) return 0;
    const ScriptToken& t = ctx->script.token;
    if (t.kind != TokenDelimiter || t.text[0] != ',') {
        RaiseScriptError(ctx, kErrCommaExpected);
        return 0;
    }
    if (kind == 1) {
        ScriptValue text;
        text.type = ValueString;
        if (GetLBasicParams(ctx, "s", &text) < 0) return 0;
        FreeValue(&text);
    } else {
        ScriptValue* variable = nullptr;
        if (GetLBasicParams(ctx, "j", &variable) < 0) return 0;
    }
    return 0;
}

// Letters before the space are required parameters, those after it optional. The pointers a
// handler passes must follow its signature in order and type, and the counts it compares, such as
// 8 in getimage or 3 in copyimage, are positions in that string, so change them together.
// Playsound has no signature because it reads its parameters itself.
const ScriptBuiltinRow kRows[] = {
    {KwGetImage, "aiiii iisiiii", BuiltinGetImage},
    {KwPutImage, "biiii iiii", BuiltinPutImage},
    {KwPutTiles, "bciiii i", BuiltinPutTiles},
    {KwTransImage, "bi i", BuiltinTransImage},
    {KwCopyImage, "bb ii", BuiltinCopyImage},
    {KwCrashing, "bb", BuiltinCrashing},
    {KwGetPixImage, "bii i", BuiltinGetPixImage},
    {KwSetPixImage, "biii i", BuiltinSetPixImage},
    {KwSaveImage, "bs iiii", BuiltinSaveImage},
    {KwPlaySound, nullptr, BuiltinPlaySound},
};

}  // namespace

const ScriptBuiltinFamily ImageBuiltins = {"images", kRows};
