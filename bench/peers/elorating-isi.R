# The published win matrices that EloRating ships, as tallymere reads them,
# and EloRating's own I&SI (a randomised search) on each, for
# bench/isi-peers.sh.
#
#   Rscript bench/peers/elorating-isi.R OUT_DIR [RUNS]
#
# Writes OUT_DIR/NAME.csv (a win matrix: a corner cell, then the names) for
# every matrix, and prints "NAME,individuals,I,SI,seconds" for EloRating's
# ISI(mat, runs = RUNS) (5000 by default, its own default), seed 1. The
# baboon sequences become matrices of all their interactions.
suppressMessages(library(EloRating))
args <- commandArgs(trailingOnly = TRUE)
out <- args[1]
runs <- if (length(args) > 1) as.integer(args[2]) else 5000L
dir.create(out, showWarnings = FALSE, recursive = TRUE)

matrices <- list()
data(devries98); matrices$devries98 <- devries98
data(bonobos); matrices$bonobos <- bonobos
data(dommats); for (name in names(dommats)) matrices[[name]] <- dommats[[name]]
data(adv)
matrices$adv <- creatematrix(winners = adv$winner, losers = adv$loser)
for (b in 1:5) {
    s <- get(paste0("baboons", b))
    matrices[[paste0("baboons", b)]] <- creatematrix(winners = s$Winner, losers = s$Loser)
}

inconsistencies <- function(m) {
    n <- nrow(m); i <- 0; si <- 0
    for (a in 1:(n - 1)) for (b in (a + 1):n) if (m[b, a] > m[a, b]) { i <- i + 1; si <- si + b - a }
    c(i, si)
}

for (name in names(matrices)) {
    m <- matrices[[name]]
    write.csv(cbind(individual = rownames(m), as.data.frame(unclass(m))),
              file.path(out, paste0(name, ".csv")), row.names = FALSE, quote = FALSE)
    set.seed(1)
    took <- system.time(found <- ISI(m, runs = runs, printmessages = FALSE))[["elapsed"]]
    if (!is.matrix(found)) found <- found[[1]]
    cost <- inconsistencies(found)
    cat(sprintf("%s,%d,%d,%d,%.1f\n", name, nrow(m), cost[1], cost[2], took))
}
