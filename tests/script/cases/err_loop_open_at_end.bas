'! 70 3 For/While Loop not closed.
for i = 1 to 2
end
