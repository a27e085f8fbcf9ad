' float comparisons with NaN are false except <>
'= ne 1
'= eq 0
'= lt 0
z = 0.0
inf = 1e308 * 10
nan = inf - inf
ne = nan <> nan
eq = nan = nan
lt = nan < 1
