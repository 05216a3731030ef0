# Rscript fit-stan.R MODEL.stan DATA.R OUTDIR: 4 chains on 2 cores, Stan's
# default 1,000 warm-up + 1,000 kept iterations; the draws of d go to OUTDIR
# in the index-and-chains layout. Rscript fit-stan.R MODEL.stan only compiles
# the model (kept beside it for the runs).
args <- commandArgs(trailingOnly = TRUE)
suppressMessages(library(rstan))
# The compiled model is kept beside the .stan file (peers.sh passes a copy in
# its temporary folder), so each link is compiled once per peers.sh run.
rstan_options(auto_write = TRUE)
# Debian's r-cran-bh is an empty shell: the Boost headers are libboost-dev's
# in /usr/include, where rstan does not look unless told ("Boost not found").
if (!nzchar(system.file("include", package = "BH")))
  rstan_options(boost_lib = "/usr/include")
if (length(args) == 1) { # compile only, for later runs to reuse
  invisible(stan_model(file = args[1]))
  quit(status = 0)
}
data <- new.env()
source(args[2], local = data)
fit <- stan(file = args[1], data = as.list(data), chains = 4, cores = 2, seed = 1,
            refresh = 0)
draws <- extract(fit, pars = "d", permuted = FALSE) # iterations x chains x d
dir.create(args[3], showWarnings = FALSE)
n <- dim(draws)[1]
k <- dim(draws)[3]
index <- sprintf("d[%d] %d %d", 1:k, (0:(k - 1)) * n + 1, (1:k) * n)
writeLines(index, file.path(args[3], "CODAindex.txt"))
for (chain in 1:dim(draws)[2]) {
  lines <- unlist(lapply(1:k, function(v) sprintf("%d %.17g", 1:n, draws[, chain, v])))
  writeLines(lines, file.path(args[3], sprintf("CODAchain%d.txt", chain)))
}
