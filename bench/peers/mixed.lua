local function word(k)
  return string.char(97 + k % 10, 97 + (k // 10) % 10, 97 + (k // 100) % 10)
end
local function score(s)
  return #s * 3 + s:byte(1) % 5 + (string.find(s, "c", 1, true) or 0)
end
local w, n = {}, {}
local total = 0
for r = 1, 200 do
  for i = 0, 499 do
    w[i] = word(i * 7 + r)
    n[i] = score(w[i])
  end
  for i = 0, 499 do
    total = total + n[i] + string.find("abcdefghij", w[i]:sub(2, 2), 1, true) - 1
  end
end
print(total)
