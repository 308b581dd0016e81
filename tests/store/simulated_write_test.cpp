/*
 * Tests the text helpers for simulated writes. writesData tells writes from reads by a statement's
 * first word. rowCountOf turns an UPDATE, a DELETE or an INSERT ... SELECT into a SELECT COUNT(*)
 * over the rows it would touch, and gives nothing for other statements. valueRowsOf counts the
 * value lists of an INSERT. firstMarker is how many markers of the write come before the part the
 * count keeps; in the first case :Hoje and :Estoque sit in SET, so it is 2.
 */
#include "store/simulated_write.h"

#include <gtest/gtest.h>

namespace zelvar::store {
namespace {

// Case and leading spaces don't matter. SELECT ... FOR UPDATE, a quoted DELETE inside a SELECT,
// BEGIN, SET and a WITH that ends in a SELECT all count as reads.
TEST(SimulatedWrite, WritesAreToldByTheirFirstWord) {
    for (const char* sql : {"INSERT INTO t VALUES (1)", "  update t set a = 1", "DELETE FROM t",
                            "REPLACE INTO t VALUES (1)", "CREATE TABLE t (a INT)", "ALTER TABLE t ADD b INT",
                            "LOAD DATA LOCAL INFILE 'x' INTO TABLE t", "DROP TABLE t", "TRUNCATE t"})
        EXPECT_TRUE(writesData(QString::fromUtf8(sql))) << sql;
    for (const char* sql : {"SELECT * FROM t", "SELECT a FROM t FOR UPDATE", " select 'DELETE' from t",
                            "BEGIN", "SET NAMES utf8mb4", "WITH x AS (SELECT 1) SELECT * FROM x"})
        EXPECT_FALSE(writesData(QString::fromUtf8(sql))) << sql;
}

// The count keeps the write's condition and its markers, and only those.
TEST(SimulatedWrite, TheCountOfAChangeKeepsItsConditionAndItsMarkers) {
    // A 'WHERE ?' inside quotes is neither the condition nor a marker. A WHERE inside a subquery
    // in SET is skipped along with its marker. An INSERT ... SELECT is counted as its SELECT
    // wrapped in a derived table, and a DELETE keeps its condition's original spelling.
    const struct {
        const char* write;
        const char* count;
        int firstMarker;
    } cases[] = {
        {"UPDATE Produto SET Data_Estoque = :Hoje, Qtd_Estoque = :Estoque WHERE Codigo_Interno = :Produto "
         "AND "
         "(Qtd_Estoque IS NULL OR Qtd_Estoque <> :Estoque)",
         "SELECT COUNT(*) FROM Produto WHERE Codigo_Interno = :Produto AND (Qtd_Estoque IS NULL OR "
         "Qtd_Estoque <> "
         ":Estoque)",
         2},
        {"UPDATE Splash SET Sincronizacao = :Agora WHERE Sincronizacao IS NULL",
         "SELECT COUNT(*) FROM Splash WHERE Sincronizacao IS NULL", 1},
        {"UPDATE ECF_Funcionario SET \nNome = 'WHERE ?', Telefone = ? WHERE (Telefone = '' OR Telefone IS "
         "NULL) AND "
         "Nome = ?",
         "SELECT COUNT(*) FROM ECF_Funcionario WHERE (Telefone = '' OR Telefone IS NULL) AND Nome = ?", 1},
        {"UPDATE t SET a = (SELECT MAX(b) FROM u WHERE u.c = ?) WHERE d = ?",
         "SELECT COUNT(*) FROM t WHERE d = ?", 1},
        {"UPDATE t SET a = 1", "SELECT COUNT(*) FROM t", 0},
        {"DELETE FROM Pre_Venda_Detalhe WHERE ID IN (?, ?)",
         "SELECT COUNT(*) FROM Pre_Venda_Detalhe WHERE ID IN (?, ?)", 0},
        {"delete from PDV where Chave1 = :K", "SELECT COUNT(*) FROM PDV where Chave1 = :K", 0},
        {"INSERT INTO mini.Produto (ID, NOME) SELECT ID, NOME FROM Produto WHERE ID IN (?, ?)",
         "SELECT COUNT(*) FROM (SELECT ID, NOME FROM Produto WHERE ID IN (?, ?)) simulada", 0},
    };
    for (const auto& c : cases) {
        const std::optional<RowCount> count = rowCountOf(QString::fromUtf8(c.write));
        ASSERT_TRUE(count) << c.write;
        EXPECT_EQ(count->sql.toStdString(), c.count);
        EXPECT_EQ(count->firstMarker, c.firstMarker) << c.write;
    }
    // An INSERT with VALUES and a CREATE TABLE give no count at all.
    EXPECT_FALSE(rowCountOf(QStringLiteral("INSERT INTO t (a) VALUES (?)")));
    EXPECT_FALSE(rowCountOf(QStringLiteral("CREATE TABLE t (a INT)")));
}

// Only the top-level parenthesized lists after VALUES count. The parentheses of COALESCE and those
// inside quotes do not, and an UPDATE gives 0.
TEST(SimulatedWrite, AnInsertCarriesItsValueLists) {
    EXPECT_EQ(valueRowsOf(QStringLiteral("INSERT INTO t (a, b) VALUES (?, ?)")), 1);
    EXPECT_EQ(
        valueRowsOf(QStringLiteral("INSERT INTO t (a, b) VALUES (?, ?), (?, COALESCE(?, 0)), ('(', ')')")),
        3);
    EXPECT_EQ(valueRowsOf(QStringLiteral("UPDATE t SET a = 1")), 0);
}

}  // namespace
}  // namespace zelvar::store
