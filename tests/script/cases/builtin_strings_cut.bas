' left$, right$ and mid$: counts outside the text leave it whole, starts outside it count as 0
'> [abc][abc][ab][ef][abc][abc]
print "[" + left$("abc", 0) + "][" + left$("abc", 5) + "][" + left$("abcdef", 2) + "][" + right$("abcdef", 2) + "][" + right$("abc", -1) + "][" + right$("abc", 3) + "]"
'> [cde][ab][ab][ef][][abcdef][]
print "[" + mid$("abcdef", 2, 3) + "][" + mid$("abcdef", -1, 2) + "][" + mid$("abcdef", 9, 2) + "][" + mid$("abcdef", 4, 10) + "][" + mid$("abcdef", 6, 2) + "][" + mid$("abcdef", 0, 99) + "][" + mid$("abcdef", 1, -5) + "]"
' the argument is evaluated into the result: a whole expression works
'> [bcx]
print "[" + mid$("ab" + "cx", 1, 3) + "]"
' as a statement the result is dropped
mid$("abc", 1, 1)
