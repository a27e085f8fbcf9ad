// A tiny hook plug-in for the tests: it asks for event types 2 to 4 and counts what it is given.
extern "C" {
static int calls = 0;
static int lastType = 0;
static int token = 42;

void HookGetEventRange(int* low, int* high, void** data)
{
    *low = 2;
    *high = 4;
    *data = &token;
}

int HookOnEvent(void* event, void* data)
{
    if (data != &token) return 0;
    calls++;
    lastType = *(int*)event;
    return 1;
}

void HookFree() {}

int HookTestCalls() { return calls; }
int HookTestLastType() { return lastType; }
}
