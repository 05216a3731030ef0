# Runs the dynamic dominance model in Stan (rstan) on the data of
# dynamic-to-stan-data.py and writes what it found under the model's names
# (d[i,k] from nodes.csv, tau, nu or theta):
#   Rscript dynamic-stan.R MODEL.stan DATA_DIR OUT_DIR CHAINS WARMUP KEPT SEED CORES summary|draws [ADAPT_DELTA]
# (ADAPT_DELTA: NUTS's target acceptance, Stan's default 0.8 unless given)
# summary: OUT_DIR/summary.csv, per variable the posterior mean and sd with
#   their batch-means standard errors (50 batches per chain; the sd's by the
#   delta method from the batch means of the squared deviations), and Stan's
#   own bulk ESS (rstan::monitor);
# draws: OUT_DIR/CODAindex.txt and CODAchain<k>.txt, the index-and-chains
#   layout tallymere-fit-bench --ess reads.
# Either way OUT_DIR/timing.txt holds Stan's own warm-up and sampling
# seconds per chain. Rscript dynamic-stan.R MODEL.stan only compiles the
# model (kept beside the .stan file for later runs).
args <- commandArgs(trailingOnly = TRUE)
suppressMessages(library(rstan))
rstan_options(auto_write = TRUE)
# Debian's r-cran-bh is an empty shell: the Boost headers are libboost-dev's
# in /usr/include, where rstan does not look unless told ("Boost not found").
if (!nzchar(system.file("include", package = "BH")))
  rstan_options(boost_lib = "/usr/include")
if (length(args) == 1) {
  invisible(stan_model(file = args[1]))
  quit(status = 0)
}
model_file <- args[1]; data_dir <- args[2]; out <- args[3]
chains <- as.integer(args[4]); warmup <- as.integer(args[5]); kept <- as.integer(args[6])
seed <- as.integer(args[7]); cores <- as.integer(args[8]); mode <- args[9]
adapt_delta <- if (length(args) >= 10) as.numeric(args[10]) else 0.8

data <- new.env()
source(file.path(data_dir, "data.R"), local = data)
nodes <- read.csv(file.path(data_dir, "nodes.csv"), stringsAsFactors = FALSE)
model <- stan_model(file = model_file)
draw_term <- if (data$has_draws == 1) (if (grepl("probit", model_file)) "theta" else "nu") else NULL
fit <- sampling(model, data = as.list(data), chains = chains, cores = cores, seed = seed,
                warmup = warmup, iter = warmup + kept, refresh = 0,
                pars = c("d", "tau", draw_term), control = list(adapt_delta = adapt_delta))
writeLines(sprintf("%d divergent transitions after warm-up", get_num_divergent(fit)))
draws <- as.array(fit) # iterations x chains x parameters
names_in_stan <- dimnames(draws)[[3]]
names_in_stan <- names_in_stan[names_in_stan != "lp__"]
ours <- sapply(names_in_stan, function(name) {
  m <- regmatches(name, regexec("^d\\[(\\d+)\\]$", name))[[1]]
  if (length(m) == 2) nodes$variable[as.integer(m[2])] else sub("\\[1\\]$", "", name)
})
dir.create(out, showWarnings = FALSE, recursive = TRUE)
times <- get_elapsed_time(fit)
write.csv(data.frame(chain = seq_len(nrow(times)), warmup = times[, 1], sample = times[, 2]),
          file.path(out, "timing.txt"), row.names = FALSE, quote = FALSE)

batch_means <- function(x, batches = 50) {
  size <- length(x) %/% batches
  sapply(seq_len(batches), function(b) mean(x[((b - 1) * size + 1):(b * size)]))
}
mean_and_error <- function(v) c(mean(v), sd(v) / sqrt(length(v)))

if (mode == "summary") {
  bulk <- monitor(draws, warmup = 0, print = FALSE)
  rows <- lapply(seq_along(names_in_stan), function(p) {
    x <- draws[, , names_in_stan[p], drop = FALSE]
    overall <- mean(x)
    means <- unlist(lapply(seq_len(chains), function(c) batch_means(x[, c, 1])))
    squares <- unlist(lapply(seq_len(chains), function(c) batch_means((x[, c, 1] - overall)^2)))
    m <- mean_and_error(means)
    v <- mean_and_error(squares)
    sdev <- sqrt(v[1])
    # d[i,k] holds a comma: quoted, as CSV (RFC 4180) quotes such a cell.
    name <- if (grepl(",", ours[p])) sprintf("\"%s\"", ours[p]) else ours[p]
    sprintf("%s,%.6f,%.6f,%.6f,%.6f,%.0f,%.4f", name, m[1], m[2], sdev, v[2] / (2 * sdev),
            bulk[names_in_stan[p], "Bulk_ESS"], bulk[names_in_stan[p], "Rhat"])
  })
  writeLines(c("variable,mean,mean_se,sd,sd_se,stan_bulk_ess,stan_rhat", unlist(rows)),
             file.path(out, "summary.csv"))
} else {
  n <- dim(draws)[1]
  k <- length(names_in_stan)
  index <- sprintf("%s %d %d", ours, (0:(k - 1)) * n + 1, (1:k) * n)
  writeLines(index, file.path(out, "CODAindex.txt"))
  for (chain in seq_len(chains)) {
    lines <- unlist(lapply(names_in_stan, function(v) sprintf("%d %.17g", 1:n, draws[, chain, v])))
    writeLines(lines, file.path(out, sprintf("CODAchain%d.txt", chain)))
  }
}
