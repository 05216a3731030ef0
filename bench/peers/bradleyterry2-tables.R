# Writes two contest data sets of the R package BradleyTerry2 as contest
# tables that `tallymere-cli fit` and the desktop fit read (columns winner,
# loser; one contest per row):
#
#   Rscript bench/peers/bradleyterry2-tables.R OUTDIR
#
# OUTDIR/chameleons.csv: 106 contests among 35 male Cape dwarf chameleons
#   (Stuart-Fox et al. 2006), data(chameleons);
# OUTDIR/flatlizards.csv: 100 contests among 77 male Augrabies flat lizards
#   (Whiting et al. 2006), data(flatlizards).
suppressPackageStartupMessages(library(BradleyTerry2))
args <- commandArgs(trailingOnly = TRUE)
if (length(args) != 1) stop("usage: Rscript bradleyterry2-tables.R OUTDIR")
out <- args[1]
dir.create(out, showWarnings = FALSE, recursive = TRUE)

write_contests <- function(winner, loser, file) {
  table <- data.frame(winner = as.character(winner), loser = as.character(loser))
  write.csv(table, file.path(out, file), row.names = FALSE, quote = FALSE)
}

data(chameleons)
write_contests(chameleons$winner$ID, chameleons$loser$ID, "chameleons.csv")
data(flatlizards)
write_contests(flatlizards$contests$winner, flatlizards$contests$loser, "flatlizards.csv")
