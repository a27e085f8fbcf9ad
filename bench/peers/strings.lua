local s = "the quick brown fox jumps over the lazy dog"
local n = 0
for i = 1, 100000 do
  local st = i % 40
  local t = string.sub(s, st + 1, st + 5)
  n = n + #t + (string.find(s, t, 1, true) - 1)
end
print(n)
