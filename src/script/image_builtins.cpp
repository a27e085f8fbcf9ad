// Image builtins: images and pixel buffers of the page, tiles, saving and sounds.
#include "script/builtins.h"
#include "script/keyword_table.h"

// Rows are added here as the builtins are written; each leaves the list below.
static const uint16_t kToCome[] = {
    KwCopyImage, KwCrashing, KwGetImage, KwGetPixImage, KwPlaySound, KwPutImage, KwPutTiles,
    KwSaveImage, KwSetPixImage, KwTransImage,
};

const ScriptBuiltinFamily ImageBuiltins = {"images", {}, kToCome};
