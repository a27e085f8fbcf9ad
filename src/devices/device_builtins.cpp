// Device builtins: devopen, devclose, devwrite, devread and deverror$ on the numbered devices of
// the device table.
#include "devices/device_builtins.h"

#include <cstring>
#include <vector>

#include "base/app_context.h"
#include "base/text_utils.h"
#include "devices/byte_escape.h"
#include "script/expression.h"
#include "script/keyword_table.h"

namespace {

constexpr int kEscapedReadLimit = 1024;  // bytes one escaped devread takes at most

// The slot's operations for a device number, or null with the device error text set. The number
// is taken as unsigned: a negative one is out of range.
const DeviceOps* DeviceAt(AppContext* ctx, int32_t device)
{
    DevicesBlock& d = ctx->devices;
    if ((uint32_t)device >= (uint32_t)kDeviceSlots) {
        CopyText(d.deviceError, sizeof d.deviceError, "DeviceID Out Of Range");
        return nullptr;
    }
    const DeviceOps* ops = &d.table[device];
    if (!ops->open) {
        CopyText(d.deviceError, sizeof d.deviceError, "Device Missing");
        return nullptr;
    }
    return ops;
}

// The string argument a builtin frees, and the variable record when it is a copy of an element.
void Release(ScriptValue* v)
{
    if (v->storage == StorageOwned) FreeTemporary(v);
}

int32_t BuiltinDevOpen(AppContext* ctx, const ScriptBuiltinRow& row)
{
    int32_t device = 0;
    ScriptValue first, second;
    first.type = second.type = ValueString;
    if (GetLBasicParams(ctx, row.signature, &device, &first, &second) < 0) return 0;
    ctx->devices.deviceError[0] = 0;
    const DeviceOps* ops = DeviceAt(ctx, device);
    int32_t result = ops ? ops->open(ctx, first.text, second.text) : 0;
    FreeTemporary(&first);
    FreeTemporary(&second);
    return result;
}

int32_t BuiltinDevClose(AppContext* ctx, const ScriptBuiltinRow& row)
{
    int32_t device = 0;
    ScriptValue text;
    text.type = ValueString;
    if (GetLBasicParams(ctx, row.signature, &device, &text) < 0) return 0;
    ctx->devices.deviceError[0] = 0;
    const DeviceOps* ops = DeviceAt(ctx, device);
    int32_t result = ops && ops->close ? ops->close(ctx, text.text) : 0;
    FreeTemporary(&text);
    return result;
}

// The arguments of devwrite and devread: (device, variable, text [, option]).
struct TransferCall {
    int32_t device = 0, option = 0;
    ScriptValue data, text;
    const DeviceOps* ops = nullptr;
};

// Reads the arguments and looks the device up; 0 after an argument error.
int BeginTransfer(AppContext* ctx, const ScriptBuiltinRow& row, TransferCall* call)
{
    call->text.type = ValueString;
    if (GetLBasicParams(ctx, row.signature, &call->device, &call->data, &call->text, &call->option) < 0) return 0;
    ctx->devices.deviceError[0] = 0;
    call->ops = DeviceAt(ctx, call->device);
    return 1;
}

int32_t EndTransfer(TransferCall* call, int32_t result)
{
    Release(&call->data);
    FreeTemporary(&call->text);
    return result;
}

// devwrite(device, variable, text [, length]): a length above 0 sends that many bytes of the
// variable's buffer as they are (never more than the buffer holds); otherwise the variable's text
// is decoded from the "/" notation.
int32_t BuiltinDevWrite(AppContext* ctx, const ScriptBuiltinRow& row)
{
    TransferCall call;
    if (!BeginTransfer(ctx, row, &call)) return 0;
    const DeviceOps* ops = call.ops;
    const ScriptValue& data = call.data;
    int32_t length = call.option;
    int32_t result = 0;
    if (ops && ops->write) {
        int usable = data.capacity > 0 ? data.capacity - 1 : 0;
        if (length > 0) {
            result = ops->write(ctx, (const uint8_t*)data.text, length < usable ? length : usable, call.text.text);
        } else {
            int n = data.text ? (int)strnlen(data.text, (size_t)usable) : 0;
            std::vector<uint8_t> bytes((size_t)n + 1);
            int count = DecodeEscapedBytes(data.text, n, bytes.data(), n);
            result = ops->write(ctx, bytes.data(), count, call.text.text);
        }
    }
    return EndTransfer(&call, result);
}

// devread(device, variable, text [, escape]): stores what one read of the device gave. Escaped,
// no more bytes are read than fit the variable in the "/" notation, so none is dropped.
int32_t BuiltinDevRead(AppContext* ctx, const ScriptBuiltinRow& row)
{
    TransferCall call;
    if (!BeginTransfer(ctx, row, &call)) return 0;
    const DeviceOps* ops = call.ops;
    ScriptValue& data = call.data;
    const ScriptValue& text = call.text;
    int32_t escape = call.option;
    int32_t result = 0;
    if (ops && ops->read && data.text && data.capacity > 0) {
        int usable = data.capacity - 1;
        if (escape == 1) {
            int want = usable / 3 < kEscapedReadLimit ? usable / 3 : kEscapedReadLimit;
            uint8_t bytes[kEscapedReadLimit];
            int n = want > 0 ? ops->read(ctx, bytes, want, text.text) : 0;
            if (n > 0)
                result = EncodeEscapedBytes(bytes, n, data.text, data.capacity, nullptr);
            else
                result = n;
        } else {
            int n = ops->read(ctx, (uint8_t*)data.text, usable, text.text);
            if (n >= 0) data.text[n] = 0;
            result = n;
        }
    }
    return EndTransfer(&call, result);
}

void BuiltinDevError(AppContext* ctx, const ScriptBuiltinRow&, ScriptValue* result)
{
    CopyText(result->text, result->capacity, ctx->devices.deviceError);
}

const ScriptBuiltinRow kRows[] = {
    {KwDevOpen, "iss", BuiltinDevOpen},
    {KwDevClose, "is", BuiltinDevClose},
    {KwDevWrite, "ivs i", BuiltinDevWrite},
    {KwDevRead, "ixs i", BuiltinDevRead},
    {KwDevError, nullptr, BuiltinDevError},
};

}  // namespace

const ScriptBuiltinFamily DeviceBuiltins = {"devices", kRows};
