'! 69 2 Memory Not available for DIM.
dim a(100000, 100000)
