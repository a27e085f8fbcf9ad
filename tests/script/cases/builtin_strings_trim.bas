' trimming and case: ltrim$ removes spaces only, rtrim$ every byte up to 32, an all-blank text
' becomes empty either way; bytes above 127 are characters
'> [a ][][ a][][a b][a]
print "[" + ltrim$("  a ") + "][" + ltrim$("    ") + "][" + rtrim$(" a " + chr$(9) + chr$(10)) + "][" + rtrim$(chr$(9) + " ") + "][" + trim$("  a b  ") + "][" + trim$("  a" + chr$(9)) + "]"
'> [xé]
print "[" + rtrim$("xé ") + "]"
'> [ABC1][abc1][A-Z]
print "[" + ucase$("abC1") + "][" + lcase$("AbC1") + "][" + ucase$("a-z") + "]"
