// i beats j with probability inv_logit(d[i] - d[j]); prior sd s.
data {
  int<lower=1> N;
  int<lower=1> P;
  int<lower=1, upper=N> first[P];
  int<lower=1, upper=N> second[P];
  int<lower=0> wins[P];
  int<lower=1> meetings[P];
  real<lower=0> s;
}
parameters {
  vector[N] d;
}
model {
  d ~ normal(0, s);
  wins ~ binomial_logit(meetings, d[first] - d[second]);
}
