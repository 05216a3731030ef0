// The dynamic dominance model, logit link (README "The dynamic hierarchy"):
// d[i,first] ~ Normal(0, s^2); d[i,k2] ~ Normal(d[i,k1], tau^2 (k2 - k1))
// between consecutive present periods; tau ~ Half-Normal(0, t^2). A decided
// contest has P(w beats l) = logistic(d_w - d_l); with draws in the data,
// Davidson's model with log nu ~ Normal(0, 1). The strengths are written
// through standardised steps z (d = s z at entry, then d of the previous
// period + tau sqrt(gap) z): the same model, in the form Stan samples best.
// Strength m is the m-th d[i,k] of nodes.csv; previous[m] is its
// predecessor in i's walk (0 at entry), gap[m] the periods between them.
data {
  int<lower=1> M;
  int<lower=1> C;
  int<lower=0, upper=M> previous[M];
  int<lower=0> gap[M];
  int<lower=1, upper=M> winner[C];
  int<lower=1, upper=M> loser[C];
  int<lower=0, upper=1> is_draw[C];
  int<lower=0, upper=1> has_draws;
  real<lower=0> s;
  real<lower=0> t;
}
parameters {
  vector[M] z;
  real<lower=0> tau;
  real log_nu[has_draws];
}
transformed parameters {
  vector[M] d;
  for (m in 1:M) {
    if (previous[m] == 0)
      d[m] = s * z[m];
    else
      d[m] = d[previous[m]] + tau * sqrt(gap[m]) * z[m];
  }
}
model {
  vector[C] g = d[winner] - d[loser];
  z ~ std_normal();
  tau ~ normal(0, t);
  if (has_draws) {
    log_nu[1] ~ normal(0, 1);
    for (c in 1:C) {
      if (is_draw[c])
        target += log_nu[1] - log_sum_exp({0.5 * g[c], -0.5 * g[c], log_nu[1]});
      else
        target += -log_sum_exp({0, -g[c], log_nu[1] - 0.5 * g[c]});
    }
  } else {
    target += log_inv_logit(g);
  }
}
generated quantities {
  real nu[has_draws];
  for (j in 1:has_draws)
    nu[j] = exp(log_nu[j]);
}
