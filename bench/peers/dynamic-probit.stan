// The dynamic dominance model, probit link (README "The dynamic hierarchy"):
// the strengths' prior and walk as in dynamic-logit.stan. A contest won by w
// has P = Phi(d_w - d_l - theta) and a draw P = Phi(d_w - d_l + theta) -
// Phi(d_w - d_l - theta), theta ~ Half-Normal(0, 1); without draws in the
// data theta = 0 and there is no draw term.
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
  real<lower=0> theta[has_draws];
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
  real threshold = has_draws ? theta[1] : 0.0;
  z ~ std_normal();
  tau ~ normal(0, t);
  if (has_draws)
    theta[1] ~ normal(0, 1);
  for (c in 1:C) {
    if (is_draw[c])
      target += log(Phi(g[c] + threshold) - Phi(g[c] - threshold));
    else
      target += log(Phi(g[c] - threshold));
  }
}
